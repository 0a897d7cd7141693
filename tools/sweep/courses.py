#!/usr/bin/env python3
"""Plays every course headless with 20 bots over ten seeds, per bot difficulty, and prints how
often the round met its map's goal and how long the rounds took (simulated seconds, from loading
the map to the next scene, so the intro and countdown are included). A course's goal is the
quota filled before the round timer; a Survival arena's (its quota counts eliminations) is the
timer ending the round with some eliminated and more than the quota still standing.

    tools/sweep/courses.py [--game build/partyrun] [--seeds 10] [--difficulty hard easy] [COURSE...]
"""
import argparse
import json
import pathlib
import statistics
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]


def courses():
    return sorted(p.stem for p in (ROOT / "data" / "scenes").glob("*.json")
                  if '"SpawnPlayers"' in p.read_text())


def play(game, course, seed, difficulty):
    with tempfile.TemporaryDirectory() as user:
        run = subprocess.run([game, "--headless", "--round", course, "--bots", "20", "--seed", str(seed),
                              "--difficulty", difficulty, "--data", str(ROOT / "data"), "--user-data", user],
                             capture_output=True, text=True, timeout=600)
    if run.returncode != 0:
        return None
    return json.loads(run.stdout.strip().splitlines()[-1])


def goal_met(line):
    if line["kind"] == "Survival":
        return 0 < len(line["eliminated"]) < line["quota"]
    return len(line["qualified"]) == line["quota"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", default=str(ROOT / "build" / "partyrun"))
    parser.add_argument("--seeds", type=int, default=10)
    parser.add_argument("--difficulty", nargs="+", default=["hard", "easy"])
    parser.add_argument("course", nargs="*")
    args = parser.parse_args()
    print("course\tdifficulty\tgoal met\tsim s median (min-max)\twall s mean")
    failed = False
    for course in args.course or courses():
        for difficulty in args.difficulty:
            results = [play(args.game, course, seed, difficulty) for seed in range(1, args.seeds + 1)]
            done = [r for r in results if r is not None]
            filled = sum(1 for r in done if goal_met(r))
            sim = [r["sim_seconds"] for r in done] or [0.0]
            wall = [r["wall_seconds"] for r in done] or [0.0]
            print(f"{course}\t{difficulty}\t{filled}/{args.seeds}\t"
                  f"{statistics.median(sim):.1f} ({min(sim):.1f}-{max(sim):.1f})\t{statistics.mean(wall):.2f}")
            failed = failed or len(done) < args.seeds
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
