"""A mail server for the tests, on 127.0.0.1 only.

Usage: smtp_server.py CERT KEY OUTDIR
Starts two servers and prints their ports on one line: "PORTS <starttls> <plain>".
The first requires STARTTLS and a login (user "pharmacy", password "s3cret!"); the second
speaks no TLS at all. Each message received is written to OUTDIR as JSON. The recipient
refused@example.com is refused. The process ends when its standard input closes.
"""
import base64
import email
import email.policy
import json
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

USER = b"pharmacy"
PASSWORD = b"s3cret!"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Handler:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() == "refused@example.com":
            return "550 5.1.1 <refused@example.com>: Recipient address rejected"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        attachments = []
        body = ""
        for part in message.walk():
            if part.is_multipart():
                continue
            if part.get_filename():
                attachments.append({
                    "filename": part.get_filename(),
                    "content_type": part.get_content_type(),
                    "disposition": part.get_content_disposition(),
                    "data": base64.b64encode(part.get_payload(decode=True)).decode(),
                })
            elif part.get_content_type() == "text/plain":
                body = part.get_content()
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "subject": str(message["subject"]),
            "to": str(message["to"]),
            "cc": str(message["cc"]) if message["cc"] else "",
            "from": str(message["from"]) if message["from"] else "",
            "has_bcc_header": message["bcc"] is not None,
            "x_priority": str(message["x-priority"]) if message["x-priority"] else "",
            "receipt_to": str(message["disposition-notification-to"] or ""),
            "content_type": message.get_content_type(),
            "body": body,
            "attachments": attachments,
            "tls": session.ssl is not None,
            "authenticated": bool(session.authenticated),
        }
        self.count += 1
        path = os.path.join(self.outdir, "message%d.json" % self.count)
        with open(path + ".part", "w") as out:
            json.dump(record, out)
        os.rename(path + ".part", path)
        return "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == USER \
        and auth_data.password == PASSWORD
    return AuthResult(success=ok, handled=False)


def main():
    cert, key, outdir = sys.argv[1:4]
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    handler = Handler(outdir)
    secure = Controller(handler, hostname="127.0.0.1", port=free_port(),
                        tls_context=context, require_starttls=True,
                        authenticator=authenticator, auth_required=True,
                        auth_require_tls=True)
    plain = Controller(handler, hostname="127.0.0.1", port=free_port(),
                       authenticator=authenticator, auth_require_tls=False)
    secure.start()
    plain.start()
    print("PORTS %d %d" % (secure.port, plain.port), flush=True)
    try:
        sys.stdin.read()
    finally:
        secure.stop()
        plain.stop()


if __name__ == "__main__":
    main()
