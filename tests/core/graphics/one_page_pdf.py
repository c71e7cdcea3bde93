"""Writes a one-page PDF around a content stream, for the tests that hold our renders against
mutool draw of the same page. Objects 1 to 4 are the catalog, the page tree, the page and its
content; extra objects are numbered from 5 on, for the resources to name."""


def write_one_page_pdf(out, width, height, content, resources=b"<< >>", extra_objects=()):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /Resources %s /Contents 4 0 R >>"
        % (str(width).encode(), str(height).encode(), resources),
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ] + list(extra_objects)
    body = b"%PDF-1.4\n"
    offsets = []
    for number, obj in enumerate(objects, 1):
        offsets.append(len(body))
        body += b"%d 0 obj\n" % number + obj + b"\nendobj\n"
    xref = len(body)
    body += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        body += b"%010d 00000 n \n" % offset
    body += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(out, "wb") as f:
        f.write(body)
