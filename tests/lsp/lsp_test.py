"""wavelark --lsp driven by a scripted client through pipes: the session from
initialize to exit, diagnostics at their exact ranges as documents open and
change, hovers, inlay hints, completion, and what bad messages and a client
that goes away get.

    WAVELARK_PROGRAM=build/default/wavelark WAVELARK_VERSION=3.0.0 python3 tests/lsp/lsp_test.py
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lspclient import Client, ServerGone, edit, uri_of  # noqa: E402

PROGRAM = os.environ.get('WAVELARK_PROGRAM', 'wavelark')
VERSION = os.environ.get('WAVELARK_VERSION', '')
# The size of the huge document; the sanitizers' build takes a smaller one.
HUGE_BYTES = int(os.environ.get('WAVELARK_LSP_HUGE_BYTES', str(100 << 20)))
# The sanitizers keep freed memory aside: the resident size is no measure.
MEASURE_MEMORY = os.environ.get('WAVELARK_LSP_MEASURE_MEMORY', '1') == '1'



def span(start_line, start_character, end_line, end_character):
    return {'start': {'line': start_line, 'character': start_character},
            'end': {'line': end_line, 'character': end_character}}


def brief(diagnostics):
    """(range as 4 numbers, severity, message) of each diagnostic."""
    out = []
    for d in diagnostics:
        r = d['range']
        out.append(((r['start']['line'], r['start']['character'],
                     r['end']['line'], r['end']['character']), d['severity'], d['message']))
    return out


class Session(unittest.TestCase):
    """A tune folder of its own and a server started on it."""

    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix='wavelark-lsp-'))
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.client = None

    def tearDown(self):
        if self.client and self.client.process.poll() is None:
            self.client.process.kill()
            self.client.process.wait()
        for stream in ('stdin', 'stdout', 'stderr'):
            s = getattr(self.client.process, stream, None) if self.client else None
            if s:
                s.close()

    def tune(self, channels, texts, folder='tune'):
        path = self.dir / folder
        path.mkdir(parents=True, exist_ok=True)
        (path / 'channels.txt').write_text(channels)
        for i, text in enumerate(texts):
            (path / ('channel%d.wlk' % i)).write_text(text)
        return path

    def start(self):
        self.client = Client(PROGRAM, cwd=self.dir)
        return self.client.initialize()


class Lifecycle(Session):
    def test_initialize_names_the_server_and_its_version_and_what_it_serves(self):
        reply = self.start()
        result = reply['result']
        self.assertEqual(result['serverInfo']['name'], 'wavelark')
        if VERSION:
            self.assertEqual(result['serverInfo']['version'], VERSION)
        caps = result['capabilities']
        self.assertEqual(caps['textDocumentSync']['change'], 2)
        self.assertTrue(caps['textDocumentSync']['openClose'])
        for provider in ('hoverProvider', 'inlayHintProvider', 'completionProvider',
                         'documentSymbolProvider'):
            self.assertIn(provider, caps)
        self.assertEqual(self.client.close(), 0)

    def test_requests_before_initialize_are_refused_and_exit_without_shutdown_fails(self):
        self.client = Client(PROGRAM, cwd=self.dir)
        reply = self.client.request('textDocument/hover', {
            'textDocument': {'uri': 'file:///x/channel0.wlk'},
            'position': {'line': 0, 'character': 0}})
        self.assertEqual(reply['error']['code'], -32002)
        self.client.initialize()
        self.client.notify('exit')
        self.assertEqual(self.client.wait(), 1)

    def test_after_shutdown_requests_are_refused(self):
        self.start()
        self.assertIsNone(self.client.request('shutdown')['result'])
        self.assertEqual(self.client.request('textDocument/completion', {
            'textDocument': {'uri': 'file:///x/channel0.wlk'},
            'position': {'line': 0, 'character': 0}})['error']['code'], -32600)
        self.client.notify('exit')
        self.assertEqual(self.client.wait(), 0)


class Diagnostics(Session):
    def test_an_open_channel_and_the_files_on_disk_are_checked_as_one_tune(self):
        tune = self.tune('2 0 1\n', ['l100 c4 x\n', 'v300 c r1\n'])
        self.start()
        uri0 = uri_of(tune / 'channel0.wlk')
        uri1 = uri_of(tune / 'channel1.wlk')
        self.client.open(uri0, 'l100 c4 x\n')
        self.assertEqual(brief(self.client.diagnostics(uri0)),
                         [((0, 8, 0, 9), 1, "invalid syntax: 'x'")])
        # Channel 1 is not open: its text comes from the disk, its warnings
        # come although channel 0 has an error.
        self.assertEqual(brief(self.client.diagnostics(uri1)), [
            ((0, 0, 0, 4), 2, 'v300 wraps around to volume 44: the most is 255'),
            ((0, 5, 0, 6), 2, 'c has no length: it lasts one frame'),
        ])
        self.assertEqual(self.client.close(), 0)

    def test_a_change_to_one_channel_checks_the_whole_tune_again(self):
        tune = self.tune('2 0 0\n', ['l100 c4 r1\n', 'l100 c4 r1\n'])
        self.start()
        uri0 = uri_of(tune / 'channel0.wlk')
        uri1 = uri_of(tune / 'channel1.wlk')
        self.client.open(uri0, 'l100 c4 r1\n')
        self.assertEqual(self.client.diagnostics(uri0), [])
        # Channel 0 grows: channel 1, not open, is now the shorter one.
        self.client.change(uri0, 2, [edit(0, 10, 0, 10, ' c4 r1')])
        self.assertEqual(self.client.diagnostics(uri0), [])
        self.assertEqual(brief(self.client.diagnostics(uri1)), [
            ((0, 8, 0, 10), 2, "its last event ends at frame 500 (0:00.011), the longest "
             "channel's at frame 1000 (0:00.022)"),
        ])
        # Mended: channel 1's warning is withdrawn.
        self.client.change(uri0, 3, [edit(0, 10, 0, 16, '')])
        self.assertEqual(self.client.diagnostics(uri0), [])
        self.assertEqual(self.client.diagnostics(uri1), [])
        self.assertEqual(self.client.close(), 0)

    def test_each_lint_at_its_command_and_its_clean_twin_silent(self):
        tune = self.tune('2 1 1\n', ['r1\n', '; no events\n'])
        self.start()
        uri0 = uri_of(tune / 'channel0.wlk')
        self.client.open(uri0, 'r1\n')
        self.assertEqual(self.client.diagnostics(uri0), [])
        cases = [
            ('l100 c4 d#\n', [((0, 8, 0, 10), 2, 'd# has no length: it lasts one frame')]),
            ('l100 c4 d#0\n', []),
            ('v256 r1\n', [((0, 0, 0, 4), 2, 'v256 wraps around to volume 0: the most is 255')]),
            ('v255 r1\n', []),
            ('*3 r1\n', [((0, 0, 0, 2), 2, '*3 names channel 3, which the tune does not have: '
                          'no ring modulation')]),
            ('*1 r1\n', []),
            ('l10 c10 r\n', [((0, 8, 0, 9), 2, 'r has no length: it lasts one frame')]),
            ('l10 c10 r0\n', []),
        ]
        for version, (text, want) in enumerate(cases, start=2):
            with self.subTest(text=text):
                self.client.change(uri0, version, [{'text': text}])
                self.assertEqual(brief(self.client.diagnostics(uri0)), want)
        # Channel 1 gets a note that rings on past channel 0's end.
        uri1 = uri_of(tune / 'channel1.wlk')
        self.client.open(uri1, 'l10 c1\n')
        self.assertEqual(brief(self.client.diagnostics(uri1)), [
            ((0, 4, 0, 6), 2, "its last event ends at frame 10 (0:00.000), the longest "
             "channel's at frame 101 (0:00.002)"),
            ((0, 4, 0, 6), 2, "its last note goes on sounding from frame 10 to the end of the "
             "tune at frame 102; end the channel with a rest"),
        ])
        self.assertEqual(self.client.close(), 0)

    def test_channels_txt_gets_its_own_warnings_and_a_missing_file_is_shown_there(self):
        tune = self.tune('2 0 9\n', ['r1\n', 'r1\n'])
        self.start()
        index = uri_of(tune / 'channels.txt')
        self.client.open(index, '2 0 9\n', language='plaintext')
        self.assertEqual(brief(self.client.diagnostics(index)), [
            ((0, 4, 0, 5), 2, 'wave type 9 has no generator: channel 1 plays a square wave (0)'),
        ])
        self.client.change(index, 2, [{'text': '3 0 1 0\n'}])
        self.assertEqual(brief(self.client.diagnostics(index)), [
            ((0, 0, 0, 0), 1, 'channel2.wlk: missing file'),
        ])
        self.assertEqual(self.client.close(), 0)

    def test_a_folder_without_channels_txt_shows_that_in_its_open_files(self):
        folder = self.dir / 'lonely'
        folder.mkdir()
        self.start()
        uri0 = uri_of(folder / 'channel0.wlk')
        self.client.open(uri0, 'c4 r4\n')
        self.assertEqual(brief(self.client.diagnostics(uri0)),
                         [((0, 0, 0, 0), 1, 'channels.txt: missing file')])
        # channels.txt written on disk, as the editor tells: all is well.
        (folder / 'channels.txt').write_text('1 0\n')
        self.client.notify('workspace/didChangeWatchedFiles', {'changes': [
            {'uri': uri_of(folder / 'channels.txt'), 'type': 1}]})
        self.assertEqual(self.client.diagnostics(uri0), [])
        self.assertEqual(self.client.close(), 0)

    def test_a_score_is_checked_as_a_tune_of_its_own(self):
        self.start()
        uri = uri_of(self.dir / 'song.wlks')
        self.client.open(uri, '#tempo 120\n#channel 0 tri\nv300 l/4 o4 c2 x r2 |\n',
                         language='wavelark-score')
        self.assertEqual(brief(self.client.diagnostics(uri)), [
            ((2, 15, 2, 16), 1, "invalid syntax: 'x'"),
            ((2, 0, 2, 4), 2, 'channel 0: v300 wraps around to volume 44: the most is 255'),
        ])
        # Each change of a batch applies to the text the one before left.
        self.client.change(uri, 2, [edit(2, 0, 2, 5, ''), edit(2, 10, 2, 12, '')])
        self.assertEqual(self.client.diagnostics(uri), [])
        self.assertEqual(self.client.close(), 0)

    def test_positions_count_utf16_units_of_the_text_as_edited(self):
        tune = self.tune('1 0\n', ['r1\n'])
        self.start()
        uri0 = uri_of(tune / 'channel0.wlk')
        self.client.open(uri0, '; \U0001F600 \u00e9\nc4 q\n')
        self.assertEqual(brief(self.client.diagnostics(uri0)),
                         [((1, 3, 1, 4), 1, "invalid syntax: 'q'")])
        # The first five units of line 0: ';', ' ', the emoji's two, ' '.
        self.client.change(uri0, 2, [edit(0, 0, 0, 5, 'r1')])
        self.assertEqual(brief(self.client.diagnostics(uri0)),
                         [((0, 2, 0, 3), 1, 'invalid syntax: byte 0xC3 (not plain ASCII)')])
        self.client.change(uri0, 3, [edit(0, 2, 0, 3, ''), edit(1, 3, 1, 4, 'r1')])
        self.assertEqual(self.client.diagnostics(uri0), [])
        hover = self.client.request('textDocument/hover', {
            'textDocument': {'uri': uri0}, 'position': {'line': 1, 'character': 4}})
        self.assertIn('**rest**', hover['result']['contents']['value'])
        self.assertEqual(self.client.close(), 0)

    def test_closing_a_document_checks_the_file_on_disk_instead(self):
        tune = self.tune('1 0\n', ['r1\n'])
        self.start()
        uri0 = uri_of(tune / 'channel0.wlk')
        self.client.open(uri0, 'x\n')
        self.assertEqual(len(self.client.diagnostics(uri0)), 1)
        self.client.notify('textDocument/didClose', {'textDocument': {'uri': uri0}})
        self.assertEqual(self.client.diagnostics(uri0), [])
        self.assertEqual(self.client.close(), 0)


class Facts(Session):
    def setUp(self):
        super().setUp()
        self.folder = self.tune('2 0 3\n', ['', 'r1\n'])
        self.start()
        self.uri = uri_of(self.folder / 'channel0.wlk')
        self.client.open(self.uri, 'l100 o4 a4 r\nv300 *1 w(90)2\n  c#0 n-3/7\n')
        self.client.diagnostics(self.uri)

    def hover(self, line, character):
        return self.client.request('textDocument/hover', {
            'textDocument': {'uri': self.uri},
            'position': {'line': line, 'character': character}})['result']

    def test_hover_tells_what_stands_under_the_cursor(self):
        cases = [
            ((0, 8), (0, 8, 0, 10), '**note a**, octave 4  \nperiod 100 frames, 441.00 Hz  \n'
             'length 400 frames (9.070 ms)  \nstarts at 0:00.000 (frame 0)'),
            ((0, 9), (0, 8, 0, 10), None),  # the same note, from its length
            ((0, 11), (0, 11, 0, 12), '**rest**  \nlength 0 frames, so it lasts one frame '
             '(0.023 ms)  \nstarts at 0:00.009 (frame 400)'),
            ((0, 0), (0, 0, 0, 4), '**unit length** 100 frames (2.268 ms): a length of 1 '
             'lasts this long'),
            ((0, 5), (0, 5, 0, 7), '**octave** 4 (notes c to b of octaves 0 to 6)'),
            ((1, 2), (1, 0, 1, 4), '**volume** 44 (0 to 255)'),
            ((1, 5), (1, 5, 1, 7), '**ring partner** channel 1: sine (wave type 3)'),
            ((1, 8), (1, 8, 1, 14), '**note** of period 90 frames  \nperiod 90 frames, '
             '490.00 Hz  \nlength 200 frames (4.535 ms)  \nstarts at 0:00.009 (frame 401)'),
            ((2, 2), (2, 2, 2, 5), '**note c#**, octave 4  \nperiod 159 frames, 277.36 Hz  \n'
             'length 0 frames, so it lasts one frame (0.023 ms)  \n'
             'starts at 0:00.013 (frame 601)'),
            ((2, 8), (2, 6, 2, 11), '**volume envelope**: the level rises by -3 every 7 frames'),
        ]
        first = None
        for (line, character), (l0, c0, l1, c1), text in cases:
            with self.subTest(at=(line, character)):
                result = self.hover(line, character)
                self.assertEqual(result['range'], span(l0, c0, l1, c1))
                if text is None:
                    self.assertEqual(result['contents'], first)
                else:
                    self.assertEqual(result['contents'], {'kind': 'markdown', 'value': text})
                    first = result['contents']
        for blank in ((0, 4), (2, 0), (5, 0)):
            self.assertIsNone(self.hover(*blank), blank)
        self.assertEqual(self.client.close(), 0)

    def test_inlay_hints_give_the_time_of_each_lines_first_event(self):
        hints = self.client.request('textDocument/inlayHint', {
            'textDocument': {'uri': self.uri}, 'range': span(0, 0, 2, 12)})['result']
        self.assertEqual([(h['position']['line'], h['position']['character'], h['label'])
                          for h in hints],
                         [(0, 8, '0:00.000'), (1, 8, '0:00.009'), (2, 2, '0:00.013')])
        hints = self.client.request('textDocument/inlayHint', {
            'textDocument': {'uri': self.uri}, 'range': span(2, 0, 2, 12)})['result']
        self.assertEqual(len(hints), 1)
        self.assertEqual(self.client.close(), 0)

    def test_completion_offers_every_command_letter_with_what_it_does(self):
        items = self.client.request('textDocument/completion', {
            'textDocument': {'uri': self.uri},
            'position': {'line': 0, 'character': 0}})['result']['items']
        labels = [i['label'] for i in items]
        self.assertEqual(labels, list('cdefgabwrlovnsip*'))
        self.assertEqual(items[labels.index('v')]['detail'], 'volume, 0 to 255: v200')
        symbols = self.client.request('textDocument/documentSymbol', {
            'textDocument': {'uri': self.uri}})['result']
        self.assertEqual(symbols, [])
        self.assertEqual(self.client.close(), 0)

class ScoreFacts(Session):
    """Hovers, hints and symbols of a score, at the score's own positions:
    a 3/4 bar with a pickup, a phrase played twice, a tempo change."""
    SCORE = ('#tempo 120\n'
             '#meter 3/4\n'
             '#channel 0 square\n'
             'l/4 o4 c1 | $riff |\n'
             't60 $riff | r3 |\n'
             '#phrase riff\n'
             'e1 l/8 g1 a1 l/4 b1\n'
             '#channel 1 tri\n'
             'l/4 r1 | c3 | t60 r3 | r3 |\n')

    def setUp(self):
        super().setUp()
        self.start()
        self.uri = uri_of(self.dir / 'song.wlks')
        self.client.open(self.uri, self.SCORE, language='wavelark-score')
        self.assertEqual(self.client.diagnostics(self.uri), [])

    def hover(self, line, character):
        return self.client.request('textDocument/hover', {
            'textDocument': {'uri': self.uri},
            'position': {'line': line, 'character': character}})['result']

    def test_hover_gives_bar_and_beat_at_the_scores_own_positions(self):
        # A beat at 120 lasts 22050 frames, at 60 44100. The phrase tells of
        # its first play, in bar 2.
        cases = [
            ((3, 7), (3, 7, 3, 9), '**note c**, octave 4', 'frame 0), bar 1 beat 1'),
            ((6, 0), (6, 0, 6, 2), '**note e**, octave 4', 'frame 22050), bar 2 beat 1'),
            ((6, 10), (6, 10, 6, 12), '**note a**, octave 4', 'frame 55125), bar 2 beat 2.5'),
            ((6, 17), (6, 17, 6, 19), '**note b**, octave 4', 'frame 66150), bar 2 beat 3'),
            ((8, 9), (8, 9, 8, 11), '**note c**, octave 3', 'frame 22050), bar 2 beat 1'),
            ((8, 4), (8, 4, 8, 6), '**rest**', 'frame 0), bar 1 beat 1'),
        ]
        for (line, character), (l0, c0, l1, c1), head, tail in cases:
            with self.subTest(at=(line, character)):
                result = self.hover(line, character)
                self.assertEqual(result['range'], span(l0, c0, l1, c1))
                value = result['contents']['value']
                self.assertTrue(value.startswith(head), value)
                self.assertTrue(value.endswith(tail), value)
        # A setting tells no bar; the directives, bar lines and phrase uses
        # are no commands.
        self.assertEqual(self.hover(3, 4)['contents']['value'],
                         '**octave** 4 (notes c to b of octaves 0 to 6)')
        for nothing in ((2, 3), (3, 10), (4, 5), (5, 2)):
            self.assertIsNone(self.hover(*nothing), nothing)
        self.assertEqual(self.client.close(), 0)

    def test_inlay_hints_stand_on_the_scores_lines_and_a_phrase_at_its_first_play(self):
        hints = self.client.request('textDocument/inlayHint', {
            'textDocument': {'uri': self.uri}, 'range': span(0, 0, 9, 0)})['result']
        self.assertEqual([(h['position']['line'], h['position']['character'], h['label'])
                          for h in hints],
                         [(3, 7, '0:00.000'), (4, 12, '0:05.000'), (6, 0, '0:00.500'),
                          (8, 4, '0:00.000')])
        self.assertEqual(self.client.close(), 0)

    def test_document_symbols_are_the_parts_and_phrases_in_their_order(self):
        symbols = self.client.request('textDocument/documentSymbol', {
            'textDocument': {'uri': self.uri}})['result']
        self.assertEqual([(s['name'], s['detail'], s['kind'], s['range'], s['selectionRange'])
                          for s in symbols], [
            ('channel 0', 'square', 3, span(2, 0, 5, 0), span(2, 0, 2, 17)),
            ('phrase riff', '', 12, span(5, 0, 7, 0), span(5, 0, 5, 12)),
            ('channel 1', 'triangle', 3, span(7, 0, 9, 0), span(7, 0, 7, 14)),
        ])
        self.assertEqual(self.client.close(), 0)


class BadMessages(Session):
    def test_broken_json_unknown_methods_and_bad_parameters_get_errors_and_the_server_goes_on(self):
        self.start()
        body = b'{"jsonrpc": "2.0", "id": 5, "method": '
        self.client.send_bytes(b'Content-Length: %d\r\n\r\n' % len(body) + body)
        reply = self.client.wait_for(lambda m: 'error' in m)
        self.assertEqual(reply['error']['code'], -32700)
        self.assertIsNone(reply['id'])
        self.assertEqual(self.client.request('no/such/method', {})['error']['code'], -32601)
        self.client.notify('no/such/notification', {})
        self.client.send({'jsonrpc': '2.0', 'id': 7, 'params': {}})
        self.assertEqual(self.client.wait_for(lambda m: m.get('id') == 7)['error']['code'],
                         -32600)
        reply = self.client.request('textDocument/hover', {
            'textDocument': {'uri': 'file:///x/channel0.wlk'}, 'position': 'here'})
        self.assertEqual(reply['error']['code'], -32602)
        self.client.send(['not', 'an', 'object'])
        self.assertEqual(self.client.wait_for(lambda m: 'error' in m)['error']['code'], -32600)
        # Notifications with bad parameters are dropped.
        self.client.notify('textDocument/didOpen', {'textDocument': 3})
        self.client.notify('textDocument/didChange', {'textDocument': {'uri': 7}})
        self.assertEqual(len(self.client.request('textDocument/completion', {
            'textDocument': {'uri': 'file:///x/channel0.wlk'},
            'position': {'line': 0, 'character': 0}})['result']['items']), 17)
        self.assertEqual(self.client.close(), 0)

    def test_a_header_without_a_length_ends_the_server_with_a_message(self):
        self.start()
        self.client.send_bytes(b'Content-Type: x\r\n\r\n{}')
        self.assertEqual(self.client.wait(), 1)
        self.assertIn(b'Content-Length', self.client.process.stderr.read())

    def test_a_client_that_goes_away_ends_the_server(self):
        cases = [
            ('between messages', b''),
            ('inside a header', b'Content-Len'),
            ('inside a body', b'Content-Length: 100\r\n\r\n{"jsonrpc"'),
        ]
        for name, tail in cases:
            with self.subTest(name):
                self.start()
                self.client.send_bytes(tail)
                started = time.monotonic()
                self.assertEqual(self.client.wait(timeout=10), 1)
                self.assertLess(time.monotonic() - started, 5)
                self.client.process.stdout.close()
                self.client.process.stderr.close()

    def test_a_client_that_stops_reading_ends_the_server(self):
        tune = self.tune('1 0\n', ['r1\n'])
        self.start()
        self.client.process.stdout.close()
        uri = uri_of(tune / 'channel0.wlk')
        try:
            self.client.open(uri, 'x\n')
            for i in range(100):
                self.client.request_async('textDocument/completion', {
                    'textDocument': {'uri': uri}, 'position': {'line': 0, 'character': 0}})
        except BrokenPipeError:
            pass
        self.assertEqual(self.client.wait(timeout=10), 1)

    def test_a_huge_document_is_checked_and_answered(self):
        tune = self.tune('1 0\n', ['r1\n'])
        self.start()
        uri = uri_of(tune / 'channel0.wlk')
        line = 'c4 r4 ; a long tune\n'
        text = line * (HUGE_BYTES // len(line)) + 'x\n'
        lines = HUGE_BYTES // len(line)
        self.client.open(uri, text)
        self.assertEqual(brief(self.client.diagnostics(uri, timeout=300)),
                         [((lines, 0, lines, 1), 1, "invalid syntax: 'x'")])
        hover = self.client.request('textDocument/hover', {
            'textDocument': {'uri': uri}, 'position': {'line': lines - 1, 'character': 3}},
            timeout=300)
        self.assertIn('**rest**', hover['result']['contents']['value'])
        self.assertEqual(self.client.close(), 0)

    def test_a_message_larger_than_the_limit_is_refused_unread(self):
        self.start()
        # Announced, not sent in full: the server passes over what comes.
        self.client.send_bytes(b'Content-Length: 999999999999\r\n\r\n' + b' ' * 1000)
        self.client.process.stdin.close()
        reply = self.client.wait_for(lambda m: 'error' in m)
        self.assertEqual(reply['error']['code'], -32600)
        self.assertEqual(self.client.process.wait(10), 1)


class Memory(Session):
    def test_memory_stays_flat_over_ten_thousand_edits(self):
        tune = self.tune('2 0 1\n', ['r1\n', 'l100 c4 r1\n'])
        self.start()
        uri = uri_of(tune / 'channel0.wlk')
        text = 'l100 ' + 'c4 d4 e4 r2\n' * 200
        self.client.open(uri, text)
        self.client.diagnostics(uri)

        def edits(first, count):
            for i in range(first, first + count):
                # Type a note and take it away again: the text comes back
                # to where it was every other edit.
                if i % 2 == 0:
                    self.client.change(uri, i, [edit(3, 0, 3, 0, 'g4 ')])
                else:
                    self.client.change(uri, i, [edit(3, 0, 3, 3, '')])
                if i % 100 == 0:
                    self.client.request('textDocument/hover', {
                        'textDocument': {'uri': uri}, 'position': {'line': 3, 'character': 0}})
                    self.client.pending.clear()

        edits(2, 1000)
        before = self.client.rss_kb()
        edits(1002, 9000)
        self.client.request('shutdown')
        after = self.client.rss_kb()
        if MEASURE_MEMORY:
            self.assertLess(after - before, 2048,
                            'memory grew from %d KB to %d KB' % (before, after))
        self.client.notify('exit')
        self.assertEqual(self.client.wait(), 0)


if __name__ == '__main__':
    unittest.main(verbosity=2)
