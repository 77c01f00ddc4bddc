"""A scripted language server client: starts `wavelark --lsp` on pipes and
speaks JSON-RPC with Content-Length framing to it, one message at a time.
The protocol tests and bench/lsp_bench.py use it."""
import json
import os
import pathlib
import select
import subprocess
import time


class ServerGone(Exception):
    pass


class Client:
    def __init__(self, program, cwd=None):
        self.process = subprocess.Popen(
            [program, '--lsp'], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, cwd=cwd)
        self.next_id = 1
        self.buffer = b''
        # Messages the server sent that no wait asked for yet, in order.
        self.pending = []

    # Writing.
    def send_bytes(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode('utf-8')
        self.send_bytes(b'Content-Length: %d\r\n\r\n' % len(body) + body)

    def notify(self, method, params=None):
        message = {'jsonrpc': '2.0', 'method': method}
        if params is not None:
            message['params'] = params
        self.send(message)

    def request_async(self, method, params=None):
        id = self.next_id
        self.next_id += 1
        message = {'jsonrpc': '2.0', 'id': id, 'method': method}
        if params is not None:
            message['params'] = params
        self.send(message)
        return id

    def request(self, method, params=None, timeout=30):
        id = self.request_async(method, params)
        return self.wait_for(lambda m: m.get('id') == id and 'method' not in m, timeout)

    # Reading.
    def _read_some(self, deadline):
        fd = self.process.stdout.fileno()
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError('no message from the server in time')
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            raise TimeoutError('no message from the server in time')
        data = os.read(fd, 1 << 20)
        if not data:
            raise ServerGone('the server closed its output')
        self.buffer += data

    def read_message(self, timeout=30):
        deadline = time.monotonic() + timeout
        while b'\r\n\r\n' not in self.buffer:
            self._read_some(deadline)
        header, _, rest = self.buffer.partition(b'\r\n\r\n')
        length = None
        for line in header.split(b'\r\n'):
            name, _, value = line.partition(b':')
            if name.strip().lower() == b'content-length':
                length = int(value.strip())
        assert length is not None, 'a header without Content-Length: %r' % header
        self.buffer = rest
        while len(self.buffer) < length:
            self._read_some(deadline)
        body, self.buffer = self.buffer[:length], self.buffer[length:]
        return json.loads(body.decode('utf-8'))

    def wait_for(self, matches, timeout=30):
        for i, message in enumerate(self.pending):
            if matches(message):
                return self.pending.pop(i)
        deadline = time.monotonic() + timeout
        while True:
            message = self.read_message(max(deadline - time.monotonic(), 0.001))
            if matches(message):
                return message
            self.pending.append(message)

    def diagnostics(self, uri, timeout=30):
        """The next diagnostics published for uri."""
        message = self.wait_for(
            lambda m: m.get('method') == 'textDocument/publishDiagnostics'
            and m['params']['uri'] == uri, timeout)
        return message['params']['diagnostics']

    # The usual steps.
    def initialize(self):
        reply = self.request('initialize', {'processId': os.getpid(), 'rootUri': None,
                                            'capabilities': {}})
        self.notify('initialized', {})
        return reply

    def open(self, uri, text, language='wavelark'):
        self.notify('textDocument/didOpen', {'textDocument': {
            'uri': uri, 'languageId': language, 'version': 1, 'text': text}})

    def change(self, uri, version, changes):
        self.notify('textDocument/didChange', {
            'textDocument': {'uri': uri, 'version': version}, 'contentChanges': changes})

    def close(self):
        """shutdown and exit; the server's exit status."""
        self.request('shutdown')
        self.notify('exit')
        return self.wait()

    def wait(self, timeout=30):
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        return self.process.wait(timeout)

    def rss_kb(self):
        with open('/proc/%d/status' % self.process.pid) as status:
            for line in status:
                if line.startswith('VmRSS:'):
                    return int(line.split()[1])
        return 0


def edit(start_line, start_character, end_line, end_character, text):
    return {'range': {'start': {'line': start_line, 'character': start_character},
                      'end': {'line': end_line, 'character': end_character}},
            'text': text}


def uri_of(path):
    return pathlib.Path(path).absolute().as_uri()
