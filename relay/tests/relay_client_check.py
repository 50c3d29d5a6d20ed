#!/usr/bin/python3
"""Drives a running quatrane-relay with Debian's python3-websockets, a client
we did not write. Usage: relay_client_check.py PORT. Exits 0 when every check
holds; otherwise prints the failed checks and exits 1."""

import asyncio
import json
import sys
import urllib.error
import urllib.request

import websockets

PORT = int(sys.argv[1])
BASE = f"ws://127.0.0.1:{PORT}"
FAILED = []


def check(condition, what):
    if not condition:
        FAILED.append(what)
        print("FAILED:", what, flush=True)


def http_get(path):
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{PORT}{path}", timeout=5) as reply:
            return reply.status, reply.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode()


async def recv(ws):
    return await asyncio.wait_for(ws.recv(), 5)


async def opened(path, line):
    ws = await websockets.connect(BASE + path)
    await ws.send(line + "\n")
    return ws, await recv(ws)


async def quiet(ws):
    """True when nothing arrives before the answer to a PING."""
    await ws.send("PING")
    return await recv(ws) == "PONG"


async def main():
    status, body = http_get("/health")
    check(status == 200 and body == "ok", "GET /health")
    check(http_get("/nowhere")[0] == 404, "unknown path is 404")

    host, welcome = await opened("/game/C0FFEE00", "HOST|Ann|tea4|PUBLIC")
    check(welcome == "WELCOME|Ann|HOST|C0FFEE00", f"host welcome: {welcome}")
    games = json.loads(http_get("/games")[1])["games"]
    check(games == [{"session": "C0FFEE00", "host": "Ann", "status": "open", "playing": 0,
                     "watching": 1, "seats": 1, "max_seats": 12}], f"public list: {games}")
    check("tea4" not in http_get("/games")[1] + http_get("/metrics")[1],
          "password stays out of /games and /metrics")

    try:
        await websockets.connect(BASE + "/join?password=nope")
        check(False, "a wrong password is refused")
    except websockets.exceptions.InvalidStatusCode as refused:
        check(refused.status_code == 403, f"wrong password status {refused.status_code}")

    bob, welcome = await opened("/join?password=tea4", "JOIN|Bob|0000000B")
    check(welcome == "WELCOME|Bob|0000000B|C0FFEE00", f"join welcome: {welcome}")
    check(await recv(host) == "JOIN|Bob|0000000B", "host told of the join")
    ann2, welcome = await opened("/join?password=tea4", "JOIN|Ann|000000A2")
    check(welcome == "WELCOME|Ann (2)|000000A2|C0FFEE00", f"unique name: {welcome}")
    check(await recv(host) == "JOIN|Ann (2)|000000A2", "host told the unique name")

    asker, waiting = await opened("/game/C0FFEE00", "REQUEST_JOIN|Cid|0000000C")
    check(waiting.startswith("REQUEST_WAITING|"), f"asker waits: {waiting}")
    request_id = waiting.split("|")[1]
    check(await recv(host) == f"JOIN_REQUEST|{request_id}|Cid|player", "host sees the request")
    await host.send(f"DECLINE|{request_id}\n")
    check(await recv(asker) == "DECLINED|The host declined your request.", "asker declined")
    check(await recv(host) == f"JOIN_REQUEST_CLOSED|{request_id}", "request closed")
    try:
        await asyncio.wait_for(asker.recv(), 5)
        check(False, "a declined asker is closed")
    except websockets.exceptions.ConnectionClosed:
        pass

    await bob.send("CHAT|Bob|hi | there\n")
    for ws, who in ((host, "host"), (bob, "sender"), (ann2, "other")):
        check(await recv(ws) == "CHAT|Bob|hi | there", f"chat reaches the {who}")
    await bob.send("CHAT|Ann|spoofed\n")
    check(await recv(bob) == "ERROR|Invalid CHAT message", "chat in another's name refused")

    await host.send("BOARD_ASSIGNMENTS|W|Ann|B|Bob|R|AI|G|AI\n")
    check(await recv(bob) == "BOARD_ASSIGNMENTS|W|Ann|B|Bob|R|AI|G|AI", "boards reach lobbies")
    check(await recv(ann2) == "BOARD_ASSIGNMENTS|W|Ann|B|Bob|R|AI|G|AI", "boards reach all")
    host_game, boards = await opened("/game/C0FFEE00", "GAME_CONNECT|Ann")
    check(boards == "BOARD_ASSIGNMENTS|W|Ann|B|Bob|R|AI|G|AI", f"game told the boards: {boards}")
    bob_game, _ = await opened("/game/C0FFEE00", "GAME_CONNECT|Bob")
    watcher_game, _ = await opened("/game/C0FFEE00", "GAME_CONNECT|Ann (2)")
    await host.send("START_GAME\n")
    check(await recv(bob) == "START_GAME", "start reaches lobbies")
    await bob_game.send("MOVE|D2B|D4B\n")
    check(await recv(host_game) == "MOVE|D2B|D4B", "move reaches the host's game")
    check(await recv(watcher_game) == "MOVE|D2B|D4B", "move reaches every other game")
    check(await quiet(bob_game), "a move does not come back to its sender")
    await watcher_game.send("MOVE|D7R|D5R\n")
    check(await recv(watcher_game) == "ERROR|Not allowed", "a watcher's game cannot move")
    await bob.send("PAUSE_GAME\n")
    check(await recv(bob) == "ERROR|Not allowed", "only the host pauses")

    pong = await bob.ping()  # a WebSocket ping frame, answered by the relay
    await asyncio.wait_for(pong, 5)

    big, _ = await opened("/game/C0FFEE00", "GAME_CONNECT|Nobody")
    try:
        await big.send("CHAT|x|" + "y" * (2 * 1024 * 1024))
        await asyncio.wait_for(big.recv(), 5)
        check(False, "a message over 1 MiB closes the connection")
    except websockets.exceptions.ConnectionClosed as closed:
        check(closed.code == 1009, f"too big closes with 1009, got {closed.code}")

    await host.close()
    check(await recv(bob) == "HOST_LEFT", "host leaving reaches lobbies")
    check(await recv(bob_game) == "END_GAME", "host leaving ends the games")
    check(json.loads(http_get("/games")[1])["games"] == [], "ended session leaves the list")
    for ws in (bob, ann2, host_game, bob_game, watcher_game):
        await ws.close()


asyncio.run(main())
print("relay_client_check:", "FAILED" if FAILED else "all checks passed")
sys.exit(1 if FAILED else 0)
