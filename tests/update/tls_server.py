# A small HTTPS file server for the update tests, run inside a loopback-only namespace:
#   tls_server.py <cert.pem> <key.pem> <root> <port>
# Serves <root>/<host>/<path>; a file <path>.stall makes the reply send its headers and then
# nothing. Every request is appended to <root>/requests.log as "host path cache-control".
import http.server, os, ssl, sys, time

cert, key, root, port = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        host = self.headers.get("Host", "").split(":")[0]
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write("%s %s %s\n" % (host, self.path, self.headers.get("Cache-Control", "-")))
        path = os.path.join(root, host, self.path.lstrip("/"))
        if os.path.isfile(path + ".stall"):
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.flush()
            for _ in range(600):
                time.sleep(0.1)
            return
        if not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
open(os.path.join(root, "ready"), "w").close()
server.serve_forever()
