#!/usr/bin/python3
"""A small update server for the launcher's tests, on 127.0.0.1 only.

  update_server.py http ROOT PORTFILE [--no-length] [--short PATH]
                                       [--trailing PATH BYTES] [--drip PATH]
  update_server.py ftp  ROOT PORTFILE USER PASSWORD

Serves the files below ROOT on a free port and writes that port to PORTFILE
once it listens. --no-length leaves out Content-Length (the body then ends
with the connection); --short PATH announces PATH's full size but sends only
half of it; --trailing PATH BYTES sends BYTES more bytes after PATH's own;
--drip PATH sends PATH without a length, two bytes every half second, for
as long as the client stays. Missing files answer 404 (HTTP) or 550 (FTP).
"""
import http.server
import os
import sys
import time


def write_port(path, port):
    with open(path + '.tmp', 'w') as f:
        f.write(str(port))
    os.rename(path + '.tmp', path)


def serve_http(root, port_file, options):
    no_length = '--no-length' in options
    short = options[options.index('--short') + 1] if '--short' in options else None
    trailing = None
    if '--trailing' in options:
        at = options.index('--trailing')
        trailing = (options[at + 1], int(options[at + 2]))
    drip = options[options.index('--drip') + 1] if '--drip' in options else None

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = 'HTTP/1.0'

        def log_message(self, *args):
            pass

        def do_GET(self):
            local = os.path.normpath(os.path.join(root, self.path.lstrip('/')))
            if not local.startswith(os.path.abspath(root)) or not os.path.isfile(local):
                self.send_error(404)
                return
            with open(local, 'rb') as f:
                body = f.read()
            if drip is not None and self.path == drip:
                self.send_response(200)
                self.send_header('Content-Type', 'application/octet-stream')
                self.end_headers()
                try:
                    for at in range(0, len(body), 2):
                        self.wfile.write(body[at:at + 2])
                        self.wfile.flush()
                        time.sleep(0.5)
                except OSError:
                    pass
                return
            extra = trailing[1] if trailing is not None and self.path == trailing[0] else 0
            self.send_response(200)
            self.send_header('Content-Type', 'application/octet-stream')
            if not no_length:
                self.send_header('Content-Length', str(len(body) + extra))
            self.end_headers()
            if short is not None and self.path == short:
                body = body[:len(body) // 2]
            try:
                self.wfile.write(body)
                piece = b'z' * 65536
                while extra > 0:
                    self.wfile.write(piece[:extra])
                    extra -= min(extra, len(piece))
            except OSError:
                pass

    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    server.daemon_threads = True
    write_port(port_file, server.server_address[1])
    server.serve_forever()


def serve_ftp(root, port_file, user, password):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging
    logging.disable(logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm='elr')
    handler = FTPHandler
    handler.authorizer = authorizer
    server = FTPServer(('127.0.0.1', 0), handler)
    write_port(port_file, server.address[1])
    server.serve_forever()


def main():
    kind, root, port_file = sys.argv[1:4]
    root = os.path.abspath(root)
    if kind == 'http':
        serve_http(root, port_file, sys.argv[4:])
    else:
        serve_ftp(root, port_file, sys.argv[4], sys.argv[5])


if __name__ == '__main__':
    main()
