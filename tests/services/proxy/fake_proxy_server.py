#!/usr/bin/env python3
"""A proxy server for the client's tests on 127.0.0.1:5288. It records every command it
receives, decoded with struct at the protocol's sizes, one JSON line each, into CAPTURE, and
answers the mail command per MODE: "2" or "0" sends that integer, "none" closes without an
answer. It prints "listening" once it accepts connections and ends after one connection. In
MODE "drop" it closes every connection unread, until 30 s pass without one.

usage: fake_proxy_server.py MODE CAPTURE"""
import json
import socket
import struct
import sys


def read_exactly(conn, size):
    data = b""
    while len(data) < size:
        chunk = conn.recv(size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def main(mode, capture):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 5288))
    server.listen(1)
    server.settimeout(30)
    print("listening", flush=True)
    if mode == "drop":
        try:
            while True:
                server.accept()[0].close()
        except socket.timeout:
            return
    with open(capture, "w") as out:
        try:
            conn, _ = server.accept()
        except socket.timeout:
            return
        conn.settimeout(30)
        while True:
            name = read_exactly(conn, 128)
            if name is None:
                break
            record = {"name": name.split(b"\0", 1)[0].decode("latin-1"), "name_padding_zero": name[len(name.rstrip(b"\0")):] == bytes(128 - len(name.rstrip(b"\0")))}
            if record["name"] == "proxySendFileAsEmailAttachment":
                body = read_exactly(conn, 4 + 256 + 256)
                if body is None:
                    break
                window, = struct.unpack_from("<I", body, 0)
                fields = []
                for at in (4, 260):
                    first, second = body[at:at + 128], body[at + 128:at + 256]
                    fields.append({"text": (first + second).split(b"\0", 1)[0].decode("cp1252"),
                                   "second_chunk_zero": second == bytes(128)})
                record.update(window=window, path=fields[0], other=fields[1], bytes=128 + len(body))
                out.write(json.dumps(record) + "\n")
                out.flush()
                if mode == "none":
                    break
                conn.sendall(struct.pack("<i", int(mode)))
                continue
            out.write(json.dumps(record) + "\n")
            out.flush()
            if record["name"] == "%CloseTheSocket%":
                break
        conn.close()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
