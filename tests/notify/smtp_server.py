#!/usr/bin/python3
"""An SMTP server on loopback for the e-mail channel's test: STARTTLS with a certificate made
for the run, a login required, each mail written to a file. --stall takes connections and
never answers. Prints "PORT <n>" once it listens and runs until killed."""
import argparse
import socket
import ssl
import subprocess
import sys
import time
from pathlib import Path

parser = argparse.ArgumentParser()
parser.add_argument("--dir", required=True)
parser.add_argument("--user", default="kelvarin")
parser.add_argument("--password", default="mail-password")
parser.add_argument("--stall", action="store_true")
args = parser.parse_args()
folder = Path(args.dir)

if args.stall:
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    print("PORT", listener.getsockname()[1], flush=True)
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)

from aiosmtpd.controller import Controller  # noqa: E402
from aiosmtpd.smtp import AuthResult, LoginPassword  # noqa: E402

subprocess.run(
    ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
     "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
     "-keyout", str(folder / "key.pem"), "-out", str(folder / "cert.pem")],
    check=True, capture_output=True)
context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(folder / "cert.pem", folder / "key.pem")


def authenticate(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and data.login.decode() == args.user and \
        data.password.decode() == args.password
    with open(folder / "logins", "a") as out:
        out.write(("ok " if ok else "refused ") + mechanism + "\n")
    return AuthResult(success=ok, handled=False)


class Keep:
    count = 0

    async def handle_DATA(self, server, session, envelope):
        Keep.count += 1
        (folder / f"mail{Keep.count}.eml").write_bytes(
            b"X-Envelope-From: " + envelope.mail_from.encode() + b"\r\nX-Envelope-To: " +
            ",".join(envelope.rcpt_tos).encode() + b"\r\n" + envelope.original_content)
        return "250 OK"


# The controller cannot listen on port 0 itself: take a free port and hand it over.
probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()
controller = Controller(Keep(), hostname="127.0.0.1", port=port, tls_context=context,
                        require_starttls=True, auth_required=True, authenticator=authenticate,
                        auth_require_tls=True)
controller.start()
print("PORT", port, flush=True)
try:
    while True:
        time.sleep(3600)
except KeyboardInterrupt:
    controller.stop()
    sys.exit(0)
