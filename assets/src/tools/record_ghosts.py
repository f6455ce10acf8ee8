#!/usr/bin/env python3
"""Records the ghost runs packaged with the app: every level of every bundled pack with every built-in
car, driven by the headless game as a child drives: the right pedal held, let go now and then for a
moment, no jumps. A ghost to catch, not a perfect run. A run that takes longer than the race keeps
(60 s) is driven again with the pedal held throughout.

    record_ghosts.py GAME RESOURCE_DIR [--jobs N] [--cars N]

writes RESOURCE_DIR/Resource/Levels/ghostData/<pack id>_lvl<level>_<car asset name>.json, the run as
the race records it. Headless runs are seeded alike, so the same game and levels give the same files.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

BUNDLED = ("se.quorvel.trundlewop", "se.quorvel.trundlewop2")
SCREEN = "960x640"  # content 480 x 320: the right pedal stands at (440, 280)
PEDAL = "440 280"
FRAMES = 60 * 80  # past the longest child's run, the finish and the hand-over
LINE = re.compile(r"RaceResult formattedData (\{.*\}) \[")
PATH = re.compile(r"filepath=ghostData/(\S+)_user\.json")


def child_script():
    """The pedal from frame 40; every 7 s it is let go for two thirds of a second."""
    lines = [f"40 down {PEDAL}"]
    for start in range(40 + 420, FRAMES, 420):
        lines += [f"{start} up {PEDAL}", f"{start + 40} down {PEDAL}"]
    return "\n".join(lines) + "\n"


def held_script():
    return f"40 down {PEDAL}\n"


def drive(game, pack, level, car, script, work):
    """One headless race; (ghost name without "_user", the run's JSON text) or None."""
    data = tempfile.mkdtemp(dir=work)
    script_path = os.path.join(data, "input.txt")
    with open(script_path, "w") as f:
        f.write(script)
    params = json.dumps({"appID": pack, "isBundled": True})
    cmd = [game, "--headless", "--simulator", "--screen", SCREEN, "--scene", "Scenes.GameScene",
           "--params", params, "--set", f"levelId={level}", "--set", f"carIndex={car}",
           "--frames", str(FRAMES), "--input", script_path, "--data-dir", data]
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_RENDER_DRIVER="software", SDL_AUDIODRIVER="dummy")
    out = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=300).stderr
    name_and_run = None
    name = PATH.search(out)
    if name:
        saved = os.path.join(data, "Documents", "ghostData", name.group(1) + "_user.json")
        text = None
        if os.path.isfile(saved):  # a results screen that saves the ghost itself
            with open(saved) as f:
                text = f.read()
        else:
            m = LINE.search(out)
            text = m.group(1) if m else None
        if text:
            name_and_run = (name.group(1), text)
    shutil.rmtree(data, ignore_errors=True)
    return name_and_run


def record(game, pack, level, car, work):
    for script in (child_script(), held_script()):
        got = drive(game, pack, level, car, script, work)
        if got:
            try:
                json.loads(got[1])
            except ValueError:
                continue
            return got
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("game")
    ap.add_argument("resources")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--cars", type=int, help="the first N cars (default: every built-in car)")
    a = ap.parse_args()
    if a.cars is None:
        with open(os.path.join(a.resources, "Resource", "Config", "CarConfig.json"), encoding="utf-8") as f:
            a.cars = len(json.load(f)["cars"])
    out_dir = os.path.join(a.resources, "Resource", "Levels", "ghostData")
    os.makedirs(out_dir, exist_ok=True)
    jobs = []
    for pack in BUNDLED:
        folder = os.path.join(a.resources, "Resource", pack, "Levels")
        for f in sorted(os.listdir(folder)):
            m = re.fullmatch(r"world(\d+)\.json", f)
            if m:
                jobs += [(pack, int(m.group(1)), car) for car in range(1, a.cars + 1)]
    work = tempfile.mkdtemp(prefix="brummo-ghosts-")
    missing = []
    written = 0
    try:
        with concurrent.futures.ThreadPoolExecutor(max(1, a.jobs)) as ex:
            runs = {ex.submit(record, a.game, *j, work): j for j in jobs}
            for fut in concurrent.futures.as_completed(runs):
                got = fut.result()
                if not got:
                    missing.append(runs[fut])
                    continue
                path = os.path.join(out_dir, got[0] + ".json")
                old = open(path).read() if os.path.exists(path) else None
                if old != got[1]:
                    with open(path + ".tmp", "w") as f:
                        f.write(got[1])
                    os.replace(path + ".tmp", path)
                written += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for pack, level, car in sorted(missing):
        print(f"record_ghosts: no ghost for {pack} level {level} car {car}", file=sys.stderr)
    print(f"record_ghosts: {written} ghost runs in {out_dir}")
    return 0 if written and not missing else 1


if __name__ == "__main__":
    sys.exit(main())
