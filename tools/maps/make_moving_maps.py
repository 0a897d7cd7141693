#!/usr/bin/env python3
"""Writes the scenes and map records of the courses built on moving pieces:

  PendulumPass   (FinishLine) a belt against the run, a gauntlet of swinging hammers, a side belt
  TurntableTower (FinishLine) up two levels over turning decks and lifts
  SweeperRing    (Survival)   a square arena swept by two turning arms at knee and chest height
  PistonFloor    (Survival)   a floor of tiles that sink into the void and rise again

Each scene is the map kit (data/templates/MapKit.json) with the course's values set by overrides,
so the files read like the hand-written courses; this script is their source: change a number
here, run it, and commit what it writes together with the pictures (tools/screenshot/thumbnails.sh).

    tools/maps/make_moving_maps.py [--data DIR]

The layout follows docs/content.md, "Authoring a map": decks 12 m wide, gaps of at most 4 m
(moving pieces are checked where they stand when the scene loads), bot gates that tile each
deck's width around every direction point, respawn markers inside a gate, one fall zone at least
4 m below the lowest walkway. In a Survival map the FinishManager's volume is the elimination
zone: it lies below the arena, above the fall zone, so a fall eliminates instead of respawning.
"""
import argparse
import json
import math
import pathlib

DATA = pathlib.Path(__file__).resolve().parents[2] / "data"

GREEN = [0.38, 0.68, 0.36, 1]
SAND = [0.93, 0.8, 0.55, 1]
CORAL = [0.95, 0.45, 0.38, 1]
STEEL = [0.66, 0.66, 0.7, 1]
WHITE = [0.96, 0.96, 0.96, 1]
DARK = [0.16, 0.16, 0.2, 1]
BELT = [0.3, 0.32, 0.38, 1]
VIOLET = [0.55, 0.42, 0.85, 1]
YELLOW = [1.0, 0.78, 0.2, 1]
TEAL = [0.25, 0.7, 0.72, 1]


def r(values):
    return [round(v, 3) for v in values]


def renderer(color, mesh=None, **extra):
    fields = {"color": color}
    if mesh:
        fields["mesh"] = mesh
    fields.update(extra)
    return fields


def platform(name, position, scale, color, rotation=None, **look):
    entry = {"template": "Platform", "name": name, "position": r(position), "scale": r(scale),
             "overrides": [{"component": "MeshRenderer", "fields": renderer(color, **look)}]}
    if rotation:
        entry["rotation"] = r(rotation)
    return entry


def decor(name, position, scale, color, mesh="Box", rotation=None, **look):
    entry = {"name": name, "position": r(position), "scale": r(scale),
             "components": [{"type": "MeshRenderer", "fields": renderer(color, mesh, **look)}]}
    if rotation:
        entry["rotation"] = r(rotation)
    return entry


def kinematic_body():
    return {"type": "Rigidbody", "fields": {"mass": 50, "useGravity": False, "isKinematic": True}}


def mover(name, position, scale, color, components, rotation=None, children=None, **look):
    """A solid deck that drives its own kinematic body (the components given after it)."""
    entry = {"name": name, "position": r(position), "scale": r(scale),
             "components": [{"type": "MeshRenderer", "fields": renderer(color, "Box", **look)},
                            {"type": "BoxCollider"}, kinematic_body()] + components}
    if rotation:
        entry["rotation"] = r(rotation)
    if children:
        entry["children"] = children
    return entry


def checkpoint(name, position, size, respawn):
    return {"template": "CheckPoint", "name": name, "position": r(position), "overrides": [
        {"component": "BoxCollider", "fields": {"size": r(size)}},
        {"path": "Respawn", "position": r(respawn)}]}


def gate(name, position, size, nexts):
    return {"template": "BotGate", "name": name, "position": r(position), "overrides": [
        {"component": "BoxCollider", "fields": {"size": r(size)}},
        {"component": "BotCheckPoint", "fields": {"nextDirPoints": ["BotPoints/" + n for n in nexts]}}]}


def point(name, position):
    return {"name": name, "position": r(position)}


def look_at(eye, target):
    """Euler degrees (x pitch down, y yaw from +z) of a camera at eye looking at target."""
    d = [t - e for t, e in zip(target, eye)]
    yaw = math.degrees(math.atan2(d[0], d[2]))
    pitch = math.degrees(math.atan2(-d[1], math.hypot(d[0], d[2])))
    return [round(pitch, 3), round(yaw, 3), 0]


def intro(points_targets):
    points = [r(p) for p, _ in points_targets]
    rotations = [look_at(p, t) for p, t in points_targets]
    return points, rotations


def spawn_grid(positions, facing=None):
    points = []
    for p in positions:
        rotation = [0, 0, 0]
        if facing:
            rotation = [0, round(facing(p), 3), 0]
        points.append({"position": r(p), "rotation": rotation})
    return points


def kit(sky, sun, ambient, camera_path, finish, finish_size, start_pad, fall_zone, bot_start,
        course, decoration, volumes, bot_points, game_mode="FinishLine", total_time=180,
        spawn_points=None, start_pad_scale=None, arena=30):
    points, rotations = camera_path
    overrides = [
        {"path": "RenderSettings", "component": "RenderSettings",
         "fields": {"ambientLight": ambient, "fogColor": sky}},
        {"path": "Sun", "rotation": sun},
        {"path": "CameraRig/MainCamera", "component": "Camera", "fields": {"clearColor": sky}},
        {"path": "IntroCamera", "position": points[0], "rotation": rotations[0]},
        {"path": "IntroCamera", "component": "Camera", "fields": {"clearColor": sky}},
        {"path": "IntroCamera", "component": "CameraPathPlayer",
         "fields": {"points": points, "rotations": rotations}},
    ]
    if game_mode != "FinishLine" or total_time != 180:
        overrides.append({"path": "GameManager", "component": "GameManager",
                          "fields": {"gameMode": game_mode, "totalTime": total_time}})
    overrides += [
        {"path": "Finish", "position": r(finish)},
        {"path": "Finish", "component": "BoxCollider", "fields": {"size": r(finish_size)}},
    ]
    if spawn_points:
        overrides.append({"path": "Spawner", "component": "SpawnPlayers",
                          "fields": {"spawnPoints": spawn_points}})
    overrides.append({"path": "Course/StartPad", "component": "MeshRenderer",
                      "fields": {"color": start_pad}})
    if start_pad_scale:
        # An arena: the start pad is the whole floor, and the kit's start gate would stand on it.
        overrides.append({"path": "Course/StartPad", "scale": r(start_pad_scale)})
        for part in ("StartRail1", "StartRail2", "StartPostL", "StartPostR", "StartBar"):
            overrides.append({"path": "Decor/" + part, "active": False})
        overrides.append({"path": "Volumes/CheckPoint01", "component": "BoxCollider",
                          "fields": {"size": [arena, 4, arena]}})
    overrides += [
        {"path": "Volumes/FallZone01", "position": r(fall_zone[0])},
        {"path": "Volumes/FallZone01", "component": "BoxCollider", "fields": {"size": r(fall_zone[1])}},
        {"path": "BotPoints/Start", "position": r(bot_start)},
        {"path": "Course", "children": course},
        {"path": "Decor", "children": decoration},
        {"path": "Volumes", "before": "FallZone01", "children": volumes},
        {"path": "BotPoints", "children": bot_points},
    ]
    return {"objects": [{"template": "MapKit", "overrides": overrides}]}


def record(name, kind, objective, instruction):
    return {
        "mapName": name, "mapType": kind, "maxPlayers": "Any",
        "thumbnail": "Maps/Thumbnails/" + name, "labelLogo": "Maps/Labels/" + name,
        "objective": objective, "instruction": instruction, "isActive": True,
        "Settings": {"gravity": -20, "clampedMovement": False, "useRigidbodyViewOnly": False,
                     "useBotMaxSpeed": False, "useTimeFinish": True},
        "AudioSettings": {"RoundIntro": "", "SoundTrack": "", "RoundOver": "",
                          "RoundQualified": "", "RoundEliminated": ""},
    }


def finish_arch(x, y, z, width, prefix="Finish"):
    """Posts and a chequered bar over the finish line (decoration)."""
    half = width / 2
    items = [decor(prefix + "PostL", [x - half, y + 3, z], [0.8, 3, 0.8], WHITE, "Cylinder"),
             decor(prefix + "PostR", [x + half, y + 3, z], [0.8, 3, 0.8], WHITE, "Cylinder")]
    tiles = int(width)
    for i in range(tiles):
        items.append(decor(f"{prefix}Tile{i + 1:02d}", [x - half + 0.5 + i, y + 6.2, z], [1, 0.8, 0.8],
                           DARK if i % 2 == 0 else WHITE))
    items.append(decor(prefix + "Line", [x, y + 0.02, z], [width / 10, 1, 0.1], [1, 1, 1, 1], "Plane",
                       castShadows=False))
    return items


# ---------------------------------------------------------------------------------------------
# PendulumPass: z is the run. Start pad z -12..12, runway to 24, belt against the run to 48,
# the hammer deck to 100, a belt that pushes sideways to 124, the finish pad to 142.

def pendulum_pass():
    sky = [0.62, 0.8, 0.96, 1]
    belt_look = {"texture": "Textures/Items/Stripes", "textureScale": [1, 8]}
    course = [
        platform("Runway", [0, -0.5, 18], [12, 1, 12], GREEN),
        mover("BeltBack", [0, -0.5, 36], [12, 1, 24], BELT,
              [{"type": "ConveyorPlatform", "fields": {"conveyorSpeed": 3, "useForce": False}}],
              rotation=[0, 180, 0], textureScroll=[0, 0.25], **belt_look),
        platform("HammerDeck", [0, -0.5, 74], [12, 1, 52], SAND),
        mover("BeltSide", [0, -0.5, 112], [24, 1, 12], BELT,
              [{"type": "ConveyorPlatform", "fields": {"conveyorSpeed": 2, "useForce": False}}],
              rotation=[0, 90, 0], textureScroll=[0, 0.17], **belt_look),
        platform("FinishPad", [0, -0.5, 133], [14, 1, 18], GREEN),
    ]
    # Hammers hang 7.5 m below a pivot 9 m up and swing across the deck; their speeds differ, so
    # the gaps between them come in a new order every lap.
    hammers = [(58, 1.5, CORAL), (68, 1.9, YELLOW), (78, 1.6, CORAL), (88, 2.1, YELLOW)]
    for i, (z, speed, color) in enumerate(hammers, start=1):
        course.append({
            "name": f"Pendulum{i}", "position": [0, 9, z],
            "components": [kinematic_body(),
                           {"type": "Pendulum", "fields": {"swingSpeed": speed, "swingAngle": 48,
                                                           "rotateX": False}},
                           {"type": "RagdollActiver", "fields": {"useMinimumValue": False}}],
            "children": [
                decor("Rod", [0, -3.6, 0], [0.35, 3.6, 0.35], STEEL, "Cylinder"),
                {"name": "Hammer", "position": [0, -7.5, 0], "scale": [2.4, 2.4, 2.4],
                 "components": [{"type": "MeshRenderer", "fields": renderer(color, "Box")},
                                {"type": "BoxCollider"}]},
            ]})
    decoration = []
    for i, (z, _, _) in enumerate(hammers, start=1):
        decoration += [decor(f"Frame{i}L", [-7.5, 4.5, z], [0.6, 4.5, 0.6], WHITE, "Cylinder"),
                       decor(f"Frame{i}R", [7.5, 4.5, z], [0.6, 4.5, 0.6], WHITE, "Cylinder"),
                       decor(f"Frame{i}Top", [0, 9.2, z], [15.6, 0.6, 0.6], WHITE)]
    for i, z in enumerate([26, 36, 46], start=1):
        decoration.append(decor(f"BeltArrow{i}", [0, 0.03, z], [0.4, 1, 0.25], WHITE, "Plane",
                                rotation=[0, 45, 0], castShadows=False))
    decoration += finish_arch(0, 0, 132, 12)
    decoration.append(decor("Water", [0, -7, 70], [320, 1, 320], [0.22, 0.5, 0.75, 1], "Plane",
                            castShadows=False, textureScroll=[0.01, 0.02]))
    volumes = [
        checkpoint("CheckPoint02", [0, 2, 51], [12, 4, 6], [0, -1, 0]),
        checkpoint("CheckPoint03", [0, 2, 97], [12, 4, 6], [0, -1, 0]),
        checkpoint("CheckPoint04", [0, 2, 126], [14, 4, 4], [0, -1, 0]),
        gate("BotCheckPoint01", [0, 2, 10], [24, 4, 3], ["BeltEnd"]),
        gate("BotCheckPoint02", [0, 2, 51], [12, 4, 6], ["Hammers"]),
        gate("BotCheckPoint03", [0, 2, 74], [12, 4, 4], ["DeckEnd"]),
        gate("BotCheckPoint04", [0, 2, 97], [12, 4, 6], ["Finish"]),
        gate("BotCheckPoint05", [0, 2, 126], [14, 4, 4], ["Finish"]),
    ]
    bot_points = [point("BeltEnd", [0, 1, 51]), point("Hammers", [0, 1, 74]),
                  point("DeckEnd", [0, 1, 97]), point("Finish", [0, 1, 134])]
    path = intro([([30, 30, 150], [0, 0, 80]), ([24, 18, 96], [0, 2, 60]),
                  ([12, 10, 30], [0, 0, 10]), ([0, 6, -16], [0, 2.3, 0.8])])
    path[1][-1] = [16, 0, 0]
    scene = kit(sky, [52, -35, 0], [0.46, 0.5, 0.58, 1], path, [0, 2.5, 134], [14, 5, 4], GREEN,
                ([0, -9, 70], [140, 8, 240]), [0, 1, 10], course, decoration, volumes, bot_points)
    rec = record("PendulumPass", "FinishLine", "Get past the hammers!",
                 "Fight the belt, time the swinging hammers and keep off the edge of the side belt: "
                 "the first half of the field qualifies.")
    return scene, rec


# ---------------------------------------------------------------------------------------------
# TurntableTower: three levels (0, 3, 6 m). Runway, turning deck, deck, lift, deck, turning
# deck, deck, lift, summit.

def turntable_tower():
    sky = [0.98, 0.8, 0.62, 1]
    stripes = {"texture": "Textures/Items/Checks", "textureScale": [3, 3]}

    def turntable(name, y, z, speed, color):
        # Riders become its children, so the piece keeps scale 1: the collider has the size and
        # a scaled child the look.
        return {"name": name, "position": [0, y - 0.25, z],
                "components": [{"type": "BoxCollider", "fields": {"size": [12, 0.5, 12]}},
                               kinematic_body(),
                               {"type": "RotatingPlatform", "fields": {"rotationSpeed": speed}}],
                "children": [decor("Deck", [0, 0, 0], [12, 0.5, 12], color, **stripes)]}

    def lift(name, y, z, distance, speed):
        return mover(name, [0, y - 1.5, z], [12, 3, 5.8], STEEL,
                     [{"type": "UpDownObstacle", "fields": {"moveSpeed": speed,
                                                            "moveDistance": distance}}])

    course = [
        platform("Runway", [0, -0.5, 17], [12, 1, 10], GREEN),
        turntable("Turntable1", 0, 31, 40, VIOLET),
        platform("Deck2", [0, -0.5, 46], [12, 1, 12], SAND),
        lift("Lift1", 0, 55, 3, 1.5),
        platform("Deck3", [0, 1.0, 65], [12, 4, 14], CORAL),
        turntable("Turntable2", 3, 81, -45, TEAL),
        platform("Deck4", [0, 1.0, 96], [12, 4, 12], SAND),
        lift("Lift2", 3, 105, 3, 1.5),
        platform("Summit", [0, 2.5, 117], [14, 7, 18], GREEN),
    ]
    decoration = []
    for i, (x, z, h) in enumerate([(-8, 46, 4), (8, 46, 4), (-8, 65, 7), (8, 65, 7), (-8, 96, 7),
                                   (8, 96, 7), (-9, 117, 10), (9, 117, 10)], start=1):
        decoration.append(decor(f"Column{i}", [x, h / 2 - 6, z], [1.4, h / 2 + 3, 1.4], WHITE,
                                "Cylinder"))
    for i, (y, z) in enumerate([(0, 31), (3, 81)], start=1):
        decoration.append(decor(f"Hub{i}", [0, y - 3.5, z], [3, 3, 3], STEEL, "Cylinder"))
    decoration += finish_arch(0, 6, 118, 12)
    decoration.append(decor("Meadow", [0, -7, 70], [320, 1, 320], [0.45, 0.62, 0.32, 1], "Plane",
                            castShadows=False))
    volumes = [
        checkpoint("CheckPoint02", [0, 2, 44], [12, 4, 8], [0, -1, 0]),
        checkpoint("CheckPoint03", [0, 5, 65], [12, 4, 14], [0, -1, -3]),
        checkpoint("CheckPoint04", [0, 5, 96], [12, 4, 12], [0, -1, -2]),
        gate("BotCheckPoint01", [0, 2, 10], [24, 4, 3], ["Deck2"]),
        gate("BotCheckPoint02", [0, 2, 44], [12, 4, 8], ["Deck3"]),
        gate("BotCheckPoint03", [0, 5, 63], [12, 4, 10], ["Deck4"]),
        gate("BotCheckPoint04", [0, 5, 94], [12, 4, 8], ["Finish"]),
        gate("BotCheckPoint05", [0, 8, 112], [14, 4, 4], ["Finish"]),
    ]
    bot_points = [point("Deck2", [0, 1, 44]), point("Deck3", [0, 4, 63]),
                  point("Deck4", [0, 4, 94]), point("Finish", [0, 7, 119])]
    path = intro([([-34, 34, 140], [0, 3, 70]), ([-26, 22, 72], [0, 2, 40]),
                  ([-10, 10, 16], [0, 0, 4]), ([0, 6, -16], [0, 2.3, 0.8])])
    path[1][-1] = [16, 0, 0]
    scene = kit(sky, [46, 25, 0], [0.52, 0.48, 0.46, 1], path, [0, 8.5, 119], [14, 5, 4], GREEN,
                ([0, -13, 65], [140, 8, 220]), [0, 1, 10], course, decoration, volumes, bot_points)
    rec = record("TurntableTower", "FinishLine", "Climb to the top!",
                 "Ride the turning decks without being thrown, step on the lifts and climb two levels: "
                 "the first half of the field qualifies.")
    return scene, rec


# ---------------------------------------------------------------------------------------------
# Survival arenas: a 30 m square at height 0 around the origin (the kit's start pad, enlarged),
# bots running a loop of corner points, the elimination zone below and the fall zone below that.

def ring_spawns(radius):
    spawns = []
    for i in range(20):
        # Half a step off the axes, where the sweepers' arms lie when the scene loads.
        a = 2 * math.pi * (i + 0.5) / 20
        spawns.append([radius * math.sin(a), 1, radius * math.cos(a)])
    # Facing along the loop (clockwise seen from above).
    return spawn_grid(spawns, facing=lambda p: math.degrees(math.atan2(p[2], -p[0])))


def corner_loop(half, height=1):
    names = ["CornerNE", "CornerSE", "CornerSW", "CornerNW"]
    at = [[half, height, half], [half, height, -half], [-half, height, -half], [-half, height, half]]
    points = [point(n, p) for n, p in zip(names, at)]
    gates = []
    for i, (n, p) in enumerate(zip(names, at)):
        # A 90-degree turn at full speed carries a bot about 3 m on: the corners stand far
        # enough from the edge that only a push sends it over.
        gates.append(gate(f"BotCheckPoint{i + 1:02d}", [p[0], height + 1, p[2]], [6, 4, 6],
                          [names[(i + 1) % 4]]))
    return points, gates


def sweeper_ring():
    sky = [0.55, 0.7, 0.95, 1]
    size = 30

    def sweeper(name, height, length, speed, color):
        return {"name": name, "position": [0, height, 0],
                # No knock-down: twenty bots lying against an arm would be knocked down again
                # every time they stand up. The arm pushes them, as a wall would.
                "components": [kinematic_body(),
                               {"type": "RotatingObstacle", "fields": {"rotationSpeed": speed}}],
                "children": [{"name": "Arm", "scale": [length, 0.8, 0.8],
                              "components": [{"type": "MeshRenderer", "fields": renderer(color, "Box")},
                                             {"type": "BoxCollider"}]}]}

    course = [
        sweeper("SweeperLow", 0.5, 29, 60, CORAL),
        sweeper("SweeperHigh", 1.9, 22, -38, YELLOW),
        platform("Hub", [0, 1.5, 0], [2.4, 3, 2.4], STEEL),
    ]
    decoration = [decor("HubCap", [0, 3.2, 0], [3, 0.4, 3], WHITE, "Cylinder")]
    for i, (x, z) in enumerate([(1, 1), (1, -1), (-1, -1), (-1, 1)], start=1):
        decoration.append(decor(f"Tower{i}", [x * 17, -2, z * 17], [1.6, 6, 1.6], WHITE, "Cylinder"))
        decoration.append(decor(f"Light{i}", [x * 17, 4.4, z * 17], [1.2, 1.2, 1.2], YELLOW, "Sphere",
                                emission=[0.6, 0.45, 0.1, 1]))
    for i in range(4):
        a = i * 90
        decoration.append(decor(f"Stripe{i + 1}", [0, 0.02, 0], [0.3, 1, 2.9], WHITE, "Plane",
                                rotation=[0, a + 45, 0], castShadows=False))
    decoration.append(decor("Water", [0, -14, 0], [320, 1, 320], [0.2, 0.45, 0.72, 1], "Plane",
                            castShadows=False, textureScroll=[0.01, 0.02]))
    points, gates = corner_loop(SWEEPER_CORNER)
    volumes = gates
    path = intro([([32, 28, 36], [0, 0, 0]), ([-28, 16, 22], [0, 0, 0]),
                  ([-14, 9, -22], [0, 0, 0]), ([0, 6, -22], [0, 1, 0])])
    scene = kit(sky, [55, 20, 0], [0.45, 0.5, 0.6, 1], path, [0, -7, 0], [120, 6, 120], SAND,
                ([0, -20, 0], [160, 8, 160]), [SWEEPER_CORNER, 1, SWEEPER_CORNER], course, decoration, volumes, points,
                game_mode="Survival", total_time=SWEEPER_TIME, spawn_points=ring_spawns(7),
                start_pad_scale=[size, 1, size])
    rec = record("SweeperRing", "Survival", "Stay on the platform!",
                 "Jump the low arm, dodge the high one and keep away from the edge: "
                 "everyone still standing when the time runs out qualifies.")
    return scene, rec


def piston_floor():
    sky = [0.7, 0.66, 0.92, 1]
    pitch, tile, size = 6, 5.8, 30
    course = []
    # A 5 by 5 floor of pistons over the arena: each rests flush with the floor and rises to its
    # own height at its own pace, so steps, walls and lifts open and close in a changing pattern
    # and push whoever stands in the way towards the edge. The middle tile stands still.
    paces = [0.9, 0.6, 1.1, 0.7, 1.2, 0.8, 1.0, 0.65]
    heights = [1.2, 2.0, 1.0, 2.4, 1.6, 1.1, 2.0, 1.4]
    k = 0
    for ix in range(-2, 3):
        for iz in range(-2, 3):
            if ix == 0 and iz == 0:
                continue
            x, z = ix * pitch, iz * pitch
            course.append(mover(f"Piston{ix + 3}{iz + 3}", [x, -1.5, z], [tile, 3, tile],
                                TEAL if (ix + iz) % 2 else VIOLET,
                                [{"type": "UpDownObstacle",
                                  "fields": {"moveSpeed": paces[k % len(paces)],
                                             "moveDistance": heights[(k * 3) % len(heights)]}}]))
            k += 1
    decoration = [decor("Core", [0, 0.02, 0], [0.5, 1, 0.5], YELLOW, "Plane", castShadows=False)]
    for i, (x, z) in enumerate([(1, 1), (1, -1), (-1, -1), (-1, 1)], start=1):
        decoration.append(decor(f"Pylon{i}", [x * 17, -1, z * 17], [1.4, 5, 1.4], WHITE, "Cylinder"))
        decoration.append(decor(f"Lamp{i}", [x * 17, 4.6, z * 17], [1.1, 1.1, 1.1], CORAL, "Sphere",
                                emission=[0.7, 0.3, 0.25, 1]))
    decoration.append(decor("Lava", [0, -14, 0], [320, 1, 320], [0.9, 0.35, 0.15, 1], "Plane",
                            castShadows=False, emission=[0.35, 0.1, 0.02, 1], textureScroll=[0.01, 0.01]))
    points, gates = corner_loop(PISTON_CORNER)
    path = intro([([30, 30, -34], [0, 0, 0]), ([26, 14, 20], [0, -2, 0]),
                  ([-8, 10, 24], [0, 0, 0]), ([0, 6, -22], [0, 1, 0])])
    scene = kit(sky, [50, 140, 0], [0.5, 0.48, 0.6, 1], path, [0, -7, 0], [120, 6, 120], SAND,
                ([0, -20, 0], [160, 8, 160]), [PISTON_CORNER, 1, PISTON_CORNER], course, decoration,
                gates, points, game_mode="Survival", total_time=PISTON_TIME,
                # The pistons are the floor: the start pad is only the tile in the middle.
                spawn_points=ring_spawns(7), start_pad_scale=[tile, 1, tile], arena=size)
    rec = record("PistonFloor", "Survival", "Stay on the platform!",
                 "The floor rises and falls under your feet: keep clear of the edge, "
                 "everyone still standing when the time runs out qualifies.")
    return scene, rec


SWEEPER_TIME = 60
PISTON_TIME = 75
PISTON_CORNER = 7.75
SWEEPER_CORNER = 9
MAPS = [pendulum_pass, turntable_tower, sweeper_ring, piston_floor]


def compact(value, indent=0):
    """JSON with one object per line, the way the hand-written scenes read."""
    pad = "  " * indent
    if isinstance(value, dict) and any(isinstance(v, (list, dict)) and v and
                                       isinstance(v, list) and any(isinstance(e, dict) for e in v)
                                       for v in value.values()):
        items = []
        for key, v in value.items():
            if isinstance(v, list) and any(isinstance(e, dict) and ("name" in e or "template" in e or "path" in e)
                                           for e in v):
                inner = ",\n".join(compact(e, indent + 1) for e in v)
                items.append(f"{json.dumps(key)}: [\n{inner}\n{pad}]")
            else:
                items.append(f"{json.dumps(key)}: {json.dumps(v)}")
        return pad + "{" + ", ".join(items) + "}"
    return pad + json.dumps(value)


# Courses that cannot be finished while their lifts stand still.
NEEDS_MOVERS = {"TurntableTower"}
MOVING_PIECES = {"MovingPlatform", "UpDownObstacle", "Pendulum", "RotatingObstacle",
                 "RotatingPlatform", "ConveyorPlatform"}


def still(value):
    """The layout with the moving pieces' drivers taken out: every piece stands where placed."""
    if isinstance(value, dict):
        out = {k: still(v) for k, v in value.items()}
        if isinstance(out.get("components"), list):
            out["components"] = [c for c in out["components"] if c.get("type") not in MOVING_PIECES]
        return out
    if isinstance(value, list):
        return [still(v) for v in value]
    return value


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", default=str(DATA))
    parser.add_argument("--still", action="store_true",
                        help="leave the moving pieces' drivers out (a build without them)")
    args = parser.parse_args()
    data = pathlib.Path(args.data)
    for make in MAPS:
        scene, rec = make()
        if args.still:
            scene = still(scene)
            rec["isActive"] = rec["mapName"] not in NEEDS_MOVERS
        name = rec["mapName"]
        (data / "scenes" / f"{name}.json").write_text(compact(scene) + "\n")
        (data / "resources" / "DATA" / "Map Data" / f"{name}.json").write_text(
            json.dumps(rec, indent=2) + "\n")
        print(name)


if __name__ == "__main__":
    main()
