#!/usr/bin/env python3
"""The language server's speed and memory, through a scripted client on pipes.

    bench/lsp_bench.py [PROGRAM]      (default: build/default/wavelark)

1. Latency: a copy of tunes/sixty (one minute, four channels) is opened, then
   channel 0 is edited again and again, one keystroke at a time (a note typed,
   then taken away). For each edit, the time from writing the change to
   reading the diagnostics published for it: the whole tune checked again,
   its four channels read to the end twice (errors, then lints and lengths).
   Prints the median, the 95th percentile and the largest of 500 edits.
2. Memory: the server's resident size (VmRSS) after 1,000 and after 10,000
   edits of the same kind, each checked, hovers and inlay hints among them.
"""
import os
import pathlib
import shutil
import statistics
import sys
import tempfile
import time

here = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / 'tests' / 'lsp'))
from lspclient import Client, edit, uri_of  # noqa: E402


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else str(here.parent / 'build/default/wavelark')
    work = pathlib.Path(tempfile.mkdtemp(prefix='wavelark-lsp-bench-'))
    try:
        tune = work / 'sixty'
        shutil.copytree(here / 'tunes' / 'sixty', tune)
        client = Client(program, cwd=work)
        client.initialize()
        uri = uri_of(tune / 'channel0.wlk')
        text = (tune / 'channel0.wlk').read_text()
        client.open(uri, text)
        client.diagnostics(uri)
        # The third line holds notes: a note is typed at its start, then
        # taken away.
        version = 1

        def keystroke():
            nonlocal version
            version += 1
            if version % 2 == 0:
                client.change(uri, version, [edit(2, 0, 2, 0, 'c1 ')])
            else:
                client.change(uri, version, [edit(2, 0, 2, 3, '')])

        latencies = []
        for _ in range(500):
            started = time.perf_counter()
            keystroke()
            client.diagnostics(uri)
            latencies.append((time.perf_counter() - started) * 1000)
            client.pending.clear()
        latencies.sort()
        print('publish latency after a change, one-minute four-channel tune, 500 edits:')
        print('  median %.2f ms, 95th percentile %.2f ms, largest %.2f ms' % (
            statistics.median(latencies), latencies[int(0.95 * len(latencies))], latencies[-1]))

        # Each edit waits for its diagnostics, so that every one of them is
        # checked (the server checks a burst of edits once, after its last).
        def edits(count):
            for i in range(count):
                keystroke()
                client.diagnostics(uri)
                if i % 100 == 99:
                    client.request('textDocument/hover', {
                        'textDocument': {'uri': uri}, 'position': {'line': 2, 'character': 0}})
                    client.request('textDocument/inlayHint', {
                        'textDocument': {'uri': uri},
                        'range': {'start': {'line': 0, 'character': 0},
                                  'end': {'line': 40, 'character': 0}}})
                    client.pending.clear()

        started = time.perf_counter()
        edits(1000)
        first = client.rss_kb()
        edits(9000)
        last = client.rss_kb()
        took = time.perf_counter() - started
        print('resident memory: %d KB after 1,000 edits, %d KB after 10,000 (%+d KB); '
              '10,000 edits in %.1f s' % (first, last, last - first, took))
        status = client.close()
        if status != 0:
            print('the server ended with status %d' % status)
            return 1
        return 0
    finally:
        shutil.rmtree(work, True)


if __name__ == '__main__':
    sys.exit(main())
