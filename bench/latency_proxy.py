#!/usr/bin/env python3
"""A TCP proxy on 127.0.0.1 that holds every chunk a client sends for --latency-ms
before it passes it on: each request (and each new connection's first bytes)
reaches the server that much later, as over a link with that round trip. The
answers flow back at once. Prints the port it listens on, then serves until killed.

  python3 bench/latency_proxy.py --upstream 8080 --latency-ms 40
"""

import argparse
import asyncio


async def pipe(reader, writer, delay):
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            if delay > 0:
                await asyncio.sleep(delay)
            writer.write(data)
            await writer.drain()
    except (ConnectionError, asyncio.CancelledError):
        pass
    finally:
        try:
            writer.close()
        except Exception:
            pass


async def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--upstream", type=int, required=True)
    ap.add_argument("--latency-ms", type=float, default=40.0)
    args = ap.parse_args()
    delay = args.latency_ms / 1000.0

    async def handle(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", args.upstream)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pipe(client_reader, server_writer, delay), pipe(server_reader, client_writer, 0))

    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
