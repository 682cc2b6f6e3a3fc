"""Reading a form request in the stand-in services, as the email parser
reads it.

The email parser reads a form line by line: for the megabyte chunks of the
upload benchmarks it cost the services far more than either client did. A
form of the plain shape both clients send (its boundary token, the first
part's fields as separate lines, no transfer encoding) is cut at the first
delimiter with one search over the body; any other shape, or a first
delimiter the line reader would not take, still goes through the email
parser, so every body gives the part it gave before.
"""
import email.parser
import http.client
import re
from email.parser import BytesParser
from email.policy import HTTP

UNSURE = object()
# A header line the email parser takes as a field of its own.
FIELD_LINE = re.compile(rb"[\x21-\x39\x3b-\x7e]+:")
DECODED = ("quoted-printable", "base64", "x-uuencode", "uuencode", "uue", "x-uue")
# The Content-Type line both clients send; its boundary is all the parser
# would take from it.
PLAIN_FORM = re.compile(rb"Content-Type: multipart/form-data; boundary=([0-9A-Za-z_.-]{1,70})\r\n\r\n")


def form_boundary(head):
    """The boundary of a form as the email parser reads it from the
    Content-Type line, or None; the usual plain shape without the parser."""
    plain = PLAIN_FORM.fullmatch(head)
    if plain:
        return plain.group(1)
    outer = BytesParser(policy=HTTP).parsebytes(head, headersonly=True)
    if outer.defects or outer.get_content_maintype() != "multipart":
        return None
    boundary = outer.get_boundary()
    if not boundary or not boundary.isascii() or "\r" in boundary or "\n" in boundary:
        return None
    return boundary.encode("ascii")


class FormPart:
    """The payload of the first part that wanted(part) takes; None when
    there is none or the body is no multipart form."""

    def __init__(self, wanted):
        self.wanted = wanted
        # Field blocks already judged, by their bytes: every chunk of an
        # upload sends the same.
        self.seen = {}

    def __call__(self, head, raw):
        found = self.first_part(head, raw)
        return self.parsed(head, raw) if found is UNSURE else found

    def parsed(self, head, raw):
        """The part as the email parser finds it: line by line."""
        message = BytesParser(policy=HTTP).parsebytes(head + raw)
        if message.is_multipart():
            for part in message.iter_parts():
                if self.wanted(part):
                    return part.get_payload(decode=True)
        return None

    def plain_fields(self, fields):
        """True when a part's field lines end where the email parser ends
        them and name a wanted part with its bytes as they are."""
        known = self.seen.get(fields)
        if known is not None:
            return known
        lines = fields.split(b"\r\n") if fields else []
        bare = fields.replace(b"\r\n", b"")
        judged = (b"\r" not in bare and b"\n" not in bare and bool(lines)
                  and all(FIELD_LINE.match(line) for line in lines))
        if judged:
            part = BytesParser(policy=HTTP).parsebytes(fields + b"\r\n\r\n", headersonly=True)
            # A nested form or message would be parsed, not kept as bytes.
            judged = (not part.defects and self.wanted(part)
                      and part.get_content_maintype() not in ("multipart", "message")
                      and str(part.get("content-transfer-encoding", "")).lower() not in DECODED)
        if len(self.seen) > 64:
            self.seen.clear()
        self.seen[fields] = judged
        return judged

    def first_part(self, head, raw):
        """The part when it opens a plain form, found with one search over
        the body; UNSURE for any other shape, which the email parser reads."""
        boundary = form_boundary(head)
        if boundary is None:
            return UNSURE
        sep = b"--" + boundary
        if not raw.startswith(sep + b"\r\n"):
            return UNSURE
        start = len(sep) + 2
        fields_end = raw.find(b"\r\n\r\n", start - 2)
        # A delimiter line among the fields would end the part there.
        if fields_end < 0 or sep in raw[start:fields_end] or not self.plain_fields(raw[start:fields_end]):
            return UNSURE
        body = fields_end + 4
        end = raw.find(sep, body)
        # The first occurrence of the delimiter must be one the line reader
        # would take: after a CRLF, then "--" or a line end.
        if end < body + 2 or raw[end - 2:end] != b"\r\n":
            return UNSURE
        after = raw[end + len(sep):end + len(sep) + 4]
        if not (after.startswith(b"\r\n") or after == b"--\r\n" or after == b"--"):
            return UNSURE
        return raw[body:end - 2]


def request_headers(fp, _class=http.client.HTTPMessage):
    """A request's header lines as http.client reads them, parsed as
    headers alone: read as a whole message, a form's header compiles a
    pattern for its boundary, new on every request."""
    lines = http.client._read_headers(fp)
    return email.parser.Parser(_class=_class).parsestr(b"".join(lines).decode("iso-8859-1"), headersonly=True)


def read_request_headers_alone():
    """Every request of this process has its header lines read so."""
    if hasattr(http.client, "_read_headers"):
        http.client.parse_headers = request_headers
