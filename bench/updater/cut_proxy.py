#!/usr/bin/env python3
"""A loopback proxy that counts what a client receives and can cut it off: the bench's way to break
a transfer at a chosen byte and to count the bytes a player really took in over both runs.

cut_proxy.py UPSTREAM_PORT PORT_FILE REPORT_FILE [LIMIT]

Listens on a free loopback port (written to PORT_FILE) and forwards every connection to
UPSTREAM_PORT. Counts the bytes sent to clients (headers included). With LIMIT, the byte at LIMIT
and all after it are held back from every connection, and REPORT_FILE.held is made when that
happens, so the caller can stop the client while it waits. On SIGTERM it writes the count to
REPORT_FILE and exits."""
import asyncio
import signal
import sys

upstream_port = int(sys.argv[1])
port_file, report_file = sys.argv[2], sys.argv[3]
limit = int(sys.argv[4]) if len(sys.argv) > 4 else None
sent = 0
held = asyncio.Event()


async def pump(reader, writer, counted):
    global sent
    try:
        while data := await reader.read(65536):
            if counted and limit is not None:
                allowed = max(0, limit - sent)
                if len(data) > allowed:
                    data = data[:allowed]
                    held.set()
                if data:
                    sent += len(data)
                    writer.write(data)
                    await writer.drain()
                if held.is_set():
                    await asyncio.Event().wait()   # never: the client is stopped from outside
                continue
            if counted:
                sent += len(data)
            writer.write(data)
            await writer.drain()
    except (ConnectionError, asyncio.CancelledError):
        pass
    finally:
        writer.close()


async def connection(client_reader, client_writer):
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", upstream_port)
    except OSError:
        client_writer.close()
        return
    try:
        await asyncio.gather(pump(client_reader, server_writer, False), pump(server_reader, client_writer, True))
    except asyncio.CancelledError:
        pass


async def main():
    server = await asyncio.start_server(connection, "127.0.0.1", 0)
    with open(port_file, "w") as out:
        out.write(str(server.sockets[0].getsockname()[1]))
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    loop.add_signal_handler(signal.SIGTERM, stop.set)

    async def mark_held():
        await held.wait()
        open(report_file + ".held", "w").close()

    marker = asyncio.create_task(mark_held())
    await stop.wait()
    marker.cancel()
    with open(report_file, "w") as out:
        out.write(str(sent))


asyncio.run(main())
