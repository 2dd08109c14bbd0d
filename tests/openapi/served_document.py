"""The OpenAPI document as the built program serves it: `fastatus serve` on a
scratch SQLite database and a free loopback port, asked for /openapi.json
and stopped again. The linter and the answer checker both read this one, so
what they judge is what a client gets, not a copy kept beside the code."""

import json
import os
import subprocess
import tempfile
import urllib.request

WAIT_SECONDS = 30


def served_document(binary):
    """The parsed JSON of GET /openapi.json; raises unless the server
    started, answered 200 and stopped cleanly."""
    with tempfile.TemporaryDirectory(prefix='fastatus-openapi-') as folder:
        dsn = ('ConnectString={Provider=SQLite;Data Source=%s};LANGUAGE=CHS;UserID=1;'
               'DBMS Name=SQLite;DBMS Version=3' % os.path.join(folder, 'scratch.db'))
        subprocess.run([binary, '--dsn', dsn, 'init'], check=True, capture_output=True)
        with open(os.path.join(folder, 'serve.log'), 'wb') as log:
            server = subprocess.Popen([binary, '--dsn', dsn, 'serve', '--listen', '127.0.0.1:0'],
                                      stdout=subprocess.PIPE, stderr=log)
            try:
                return _fetch(server)
            finally:
                server.terminate()
                status = server.wait(timeout=WAIT_SECONDS)
                server.stdout.close()
                if status != 0:
                    raise RuntimeError('fastatus serve exited with %d' % status)


def _fetch(server):
    line = server.stdout.readline().decode()
    if not line.startswith('listening on http://127.0.0.1:'):
        raise RuntimeError('fastatus serve did not start: %r' % line)
    port = int(line.strip().rsplit(':', 1)[1])
    url = 'http://127.0.0.1:%d/openapi.json' % port
    with urllib.request.urlopen(url, timeout=WAIT_SECONDS) as answer:
        return json.load(answer)
