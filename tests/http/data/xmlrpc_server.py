# A ping service on Python's standard XML-RPC server, for the integration
# test: listens on 127.0.0.1 at a free port, prints that port, answers
# weblogUpdates.ping with a German thanks, the name and the URL it received
# (UTF-8, Content-Type text/xml without a charset, as the module sends).
import sys
from xmlrpc.server import SimpleXMLRPCServer

server = SimpleXMLRPCServer(("127.0.0.1", 0), logRequests=False)


def ping(name, url):
    return {"flerror": False, "message": "Danke f\u00fcrs Pingen [%s] [%s]" % (name, url)}


server.register_function(ping, "weblogUpdates.ping")
print(server.server_address[1], flush=True)
server.serve_forever()
