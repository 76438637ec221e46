# A small HTTPS file server for the update tests, run inside a loopback-only namespace:
#   tls_server.py <cert.pem> <key.pem> <root> <port> [<host>=<cert.pem>,<key.pem> ...]
# Serves <root>/<host>/<path>; each extra host named on the command line is answered with its own
# certificate (chosen by the name the client asks for). A file <path>.stall makes the reply send
# its headers and then nothing. A file <path>.reply (JSON) describes the reply instead of a file:
# "status", "headers" (an object), "body" (text) or "bodySize" (that many bytes), "length" (the
# Content-Length to send; null for none; the body's size when missing) and "hold" (keep the
# connection open after the body), "trickle" ([bytes, milliseconds]: send the body that many bytes
# at a time with that pause before each). Every request is appended to <root>/requests.log as
# "host path cache-control".
import http.server, json, os, ssl, sys, time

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
        if os.path.isfile(path + ".reply"):
            with open(path + ".reply") as f:
                reply = json.load(f)
            body = b"x" * reply["bodySize"] if "bodySize" in reply else reply.get("body", "").encode()
            self.send_response(reply.get("status", 200))
            for name, value in reply.get("headers", {}).items():
                self.send_header(name, value)
            length = reply.get("length", len(body))
            if length is not None:
                self.send_header("Content-Length", str(length))
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                step, pause = reply.get("trickle", [max(len(body), 1), 0])
                for at in range(0, len(body), step):
                    time.sleep(pause / 1000.0)
                    self.wfile.write(body[at:at + step])
                    self.wfile.flush()
                if reply.get("hold"):
                    for _ in range(600):
                        time.sleep(0.1)
            except OSError:
                pass
            self.close_connection = True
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

def contextFor(certFile, keyFile):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certFile, keyFile)
    return context

context = contextFor(cert, key)
others = {}
for spec in sys.argv[5:]:
    name, files = spec.split("=", 1)
    otherCert, otherKey = files.split(",", 1)
    others[name] = contextFor(otherCert, otherKey)

def chooseCertificate(sock, name, _):
    if name in others:
        sock.context = others[name]

context.sni_callback = chooseCertificate
class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A client that went away mid-reply (a refused or cancelled transfer) is expected here.
        if not isinstance(sys.exc_info()[1], (OSError, ssl.SSLError)):
            super().handle_error(request, client_address)

server = Server(("127.0.0.1", port), Handler)
server.daemon_threads = True
server.socket = context.wrap_socket(server.socket, server_side=True)
open(os.path.join(root, "ready"), "w").close()
server.serve_forever()
