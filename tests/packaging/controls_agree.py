#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Every place that describes a filter's controls to users agrees with the
filter table that the built plug-in exports: the frei0r effect's parameters,
Kdenlive's effect description, Shotcut's filter folder, the shell completion
and the manual page's names. The table is read through `filter-host info
--json` (which loads the plug-in and adds the English names), the effect
through its own frei0r entry points. The first disagreement ends the test
with a message naming the file and the control.

Usage: controls_agree.py HOST COMPLETION MAN_INCLUDE KDENLIVE_DIR SHOTCUT_DIR
                         PLUGIN.so:EFFECT.so:shipped|not-shipped...

A filter that is not shipped (the example filter of the tests) has no
Kdenlive or Shotcut description and no place in the manual page; its effect
and the completion are checked all the same.
"""
import ctypes
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

# A track's fraction is its value in thousandths, 0.5 + that for a range
# below zero (frei0r_effects/parameter_mapping.h).
STEPS = 1000


def base(track):
    return -STEPS // 2 if track["minimum"] < 0 else 0


def fraction(track, value):
    return (value - base(track)) / STEPS


def value_of(track, text):
    """The value a stored fraction stands for, exactly or not at all."""
    scaled = float(text) * STEPS + base(track)
    return int(scaled) if scaled == int(scaled) else None


class Disagreement(Exception):
    pass


def expect(condition, where, message):
    if not condition:
        raise Disagreement(f"{where}: {message}")


def load_table(host, plugin):
    out = subprocess.run([host, "info", "--json", plugin], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


# --- the frei0r effect -----------------------------------------------------

class ParamInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("type", ctypes.c_int), ("explanation", ctypes.c_char_p)]


class PluginInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("author", ctypes.c_char_p), ("plugin_type", ctypes.c_int),
                ("color_model", ctypes.c_int), ("frei0r_version", ctypes.c_int),
                ("major_version", ctypes.c_int), ("minor_version", ctypes.c_int),
                ("num_params", ctypes.c_int), ("explanation", ctypes.c_char_p)]


F0R_PARAM_BOOL, F0R_PARAM_DOUBLE = 0, 1


def check_effect(path, table):
    where = os.path.basename(path)
    lib = ctypes.CDLL(path)
    lib.f0r_construct.restype = ctypes.c_void_p
    lib.f0r_construct.argtypes = [ctypes.c_uint, ctypes.c_uint]
    lib.f0r_get_param_value.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
    lib.f0r_destruct.argtypes = [ctypes.c_void_p]
    expect(lib.f0r_init() == 1, where, "f0r_init refuses the table's ranges")
    info = PluginInfo()
    lib.f0r_get_plugin_info(ctypes.byref(info))
    controls = table["tracks"] + table["checks"]
    expect(info.num_params == len(controls), where,
           f"{info.num_params} parameters for {len(controls)} controls of the table")
    instance = lib.f0r_construct(16, 16)
    expect(instance, where, "makes no instance")
    for index, control in enumerate(controls):
        param = ParamInfo()
        lib.f0r_get_param_info(ctypes.byref(param), index)
        name = param.name.decode()
        expect(name == control["english_name"], where,
               f"parameter {index} is '{name}', the table's control is '{control['english_name']}'")
        is_track = index < len(table["tracks"])
        expect(param.type == (F0R_PARAM_DOUBLE if is_track else F0R_PARAM_BOOL), where,
               f"'{name}' has type {param.type}")
        value = ctypes.c_double(-1)
        lib.f0r_get_param_value(ctypes.c_void_p(instance), ctypes.byref(value), index)
        expected = fraction(control, control["default"]) if is_track else float(control["default"])
        expect(value.value == expected, where,
               f"'{name}' starts at fraction {value.value}, the table's default is {expected}")
    lib.f0r_destruct(ctypes.c_void_p(instance))


# --- Kdenlive --------------------------------------------------------------

def check_kdenlive(path, effect, table):
    where = os.path.relpath(path)
    root = ET.parse(path).getroot()
    expect(root.get("tag") == f"frei0r.{effect}", where, f"tag is {root.get('tag')}")
    # Kdenlive's panel cuts long effect names; the table's display name is short.
    expect(root.findtext("name") == table["display_name"], where,
           f"effect name '{root.findtext('name')}', the table's is '{table['display_name']}'")
    params = root.findall("parameter")
    controls = table["tracks"] + table["checks"]
    expect(len(params) == len(controls), where, f"{len(params)} parameters for {len(controls)} controls")
    for param, control in zip(params, controls):
        name = param.get("name")
        here = f"{where}: '{name}'"
        expect(name == control["english_name"], where,
               f"parameter '{name}' where the table has '{control['english_name']}'")
        kind = param.get("type")
        if control in table["checks"]:
            expect(kind == "bool", here, f"type {kind} for a check")
            expect(float(param.get("default")) == float(control["default"]), here,
                   f"default {param.get('default')}, the table's is {control['default']}")
            continue
        if kind == "animated":
            # Kdenlive 22.12 shows fraction × factor and honours no offset, so
            # keyframes need a range that needs none.
            expect(base(control) == 0, here, "a range below zero cannot be shown with factor alone")
            expect(param.get("offset") is None, here, "Kdenlive 22.12 ignores offset")
            expect(float(param.get("factor")) == STEPS, here, f"factor {param.get('factor')}")
            expect(param.get("decimals") == "0", here, "shows decimals")
            for attribute in ("minimum", "maximum"):
                shown = param.get(attribute[:3])
                expect(shown is not None and int(shown) == control[attribute], here,
                       f"{attribute[:3]} {shown}, the table's {attribute} is {control[attribute]}")
            expect(value_of(control, param.get("default")) == control["default"], here,
                   f"default {param.get('default')} shows as "
                   f"{float(param.get('default')) * STEPS}, the table's default is {control['default']}")
        elif kind == "list":
            stored = param.get("paramlist").split(";")
            values = list(range(control["minimum"], control["maximum"] + 1))
            expect([value_of(control, s) for s in stored] == values, here,
                   f"the list's fractions stand for {[value_of(control, s) for s in stored]}, "
                   f"not the range {control['minimum']}..{control['maximum']}")
            shown = param.findtext("paramlistdisplay").split(",")
            expect(len(shown) == len(values), here, f"{len(shown)} names for {len(values)} values")
            if all(re.fullmatch(r"-?\d+", s) for s in shown):
                expect([int(s) for s in shown] == values, here, "the list shows other numbers")
            expect(value_of(control, param.get("default")) == control["default"], here,
                   f"default {param.get('default')}, the table's default is {control['default']}")
        else:
            raise Disagreement(f"{here}: type {kind} shows no value as typed")


# --- Shotcut ---------------------------------------------------------------

def qml_number(text, prop, where):
    match = re.search(rf"\b{prop}:\s*(-?[\d.]+)", text)
    expect(match, where, f"no {prop}")
    return float(match.group(1))


def check_shotcut(folder, effect, table):
    meta_path, ui_path = os.path.join(folder, "meta.qml"), os.path.join(folder, "ui.qml")
    meta, ui = open(meta_path, encoding="utf-8").read(), open(ui_path, encoding="utf-8").read()
    where = os.path.relpath(meta_path)
    expect(f'mlt_service: "frei0r.{effect}"' in meta, where, f"no mlt_service frei0r.{effect}")
    tracks = {t["english_name"]: t for t in table["tracks"]}
    checks = {c["english_name"]: c for c in table["checks"]}

    # ui.qml: one row per slider, [property, label, minimum, maximum, default, tip].
    where = os.path.relpath(ui_path)
    rows = re.findall(r"\['([^']+)', qsTr\('[^']*'\), (-?\d+), (-?\d+), (-?\d+),", ui)
    expect(rows, where, "no slider rows")
    described = set()
    for name, low, high, default in rows:
        expect(name in tracks, where, f"slider '{name}' is no track of the table")
        track = tracks[name]
        expect((int(low), int(high), int(default)) == (track["minimum"], track["maximum"], track["default"]),
               where, f"'{name}' is {low}..{high}, default {default}; the table says "
               f"{track['minimum']}..{track['maximum']}, default {track['default']}")
        described.add(name)
    modes = re.search(r"property var modes: \[(.*)\]", ui)
    if modes:
        track = tracks.get("mode")
        expect(track, where, "a mode list, but the table has no mode")
        count = len(re.findall(r"qsTr\(", modes.group(1)))
        expect(count == track["maximum"] - track["minimum"] + 1, where,
               f"{count} modes for the range {track['minimum']}..{track['maximum']}")
        expect(qml_number(ui, "property int modeDefault", where) == track["default"], where,
               "modeDefault is not the table's default")
        described.add("mode")
    check = re.search(r"property string checkProperty: '([^']+)'", ui)
    expect(check and check.group(1) in checks, where, "the check box is no check of the table")
    check_default = re.search(r"property bool checkDefault: (true|false)", ui).group(1) == "true"
    expect(check_default == checks[check.group(1)]["default"], where,
           f"'{check.group(1)}' defaults to {check_default}")
    described.add(check.group(1))
    missing = set(tracks) | set(checks)
    missing -= described
    expect(not missing, where, f"no control for {sorted(missing)}")

    # meta.qml: the keyframed properties, each curve spanning the track's fractions.
    where = os.path.relpath(meta_path)
    simple = re.search(r"simpleProperties: \[(.*)\]", meta)
    expect(simple, where, "no simpleProperties")
    simple = re.findall(r"'([^']+)'", simple.group(1))
    sliders = [name for name, *_ in rows]
    expect(simple == sliders, where, f"simpleProperties {simple}, the sliders are {sliders}")
    for name, low, high in re.findall(
            r"property: '([^']+)'\s+isCurve: true\s+minimum: (-?[\d.]+)\s+maximum: (-?[\d.]+)", meta):
        track = tracks.get(name)
        expect(track, where, f"keyframed '{name}' is no track")
        expect((float(low), float(high)) == (fraction(track, track["minimum"]), fraction(track, track["maximum"])),
               where, f"'{name}' spans {low}..{high}, its fractions are "
               f"{fraction(track, track['minimum'])}..{fraction(track, track['maximum'])}")


# --- completion and manual page --------------------------------------------

def check_completion(path, host, plugin, table):
    where = os.path.relpath(path)
    for section in ("tracks", "checks"):
        script = f'source "$1"; _filter_host_controls "$2" "$3" {section}'
        out = subprocess.run(["bash", "-c", script, "bash", path, host, plugin],
                             check=True, capture_output=True, text=True).stdout.split("\n")
        # Names match in any case: an English name that differs only in case
        # from the table's is not offered twice.
        expected = [n for c in table[section]
                    for n in ([c["name"]] if c["name"].lower() == c["english_name"].lower()
                              else [c["name"], c["english_name"]])]
        expect(out[:-1] == expected, where,
               f"completes {section} of {table['display_name']} as {out[:-1]}, the table has {expected}")
    env = dict(os.environ, FILTER_HOST_PLUGIN_PATH=os.path.dirname(os.path.abspath(plugin)))
    out = subprocess.run(["bash", "-c", 'source "$1"; _filter_host_plugins "$2"', "bash", path, host],
                         check=True, capture_output=True, text=True, env=env).stdout.split()
    for name in (table["display_name"], os.path.basename(plugin)[:-3]):
        expect(name in out, where, f"does not complete the plug-in name {name}")


def man_sections(text):
    sections, current = {}, None
    for line in text.splitlines():
        match = re.fullmatch(r"\[(.+)\]", line)
        if match:
            current = match.group(1)
            sections[current] = []
        elif current:
            sections[current].append(line)
    return {name: "\n".join(lines) for name, lines in sections.items()}


def check_man_page(path, tables):
    """tables: plug-in file name (without .so) -> table."""
    where = os.path.relpath(path)
    sections = man_sections(open(path, encoding="utf-8").read())
    names = {}
    for file, table in tables.items():
        for n in (file, file + ".so", table["display_name"], table["display_name"].lower()):
            names[n.lower()] = table
    controls = {n.lower() for t in tables.values() for c in t["tracks"] + t["checks"]
                for n in (c["name"], c["english_name"])}
    # Every plug-in and control the plug-in section names in bold.
    for word in re.findall(r"\\fB(.+?)\\fR", sections["PLUG-INS"]):
        if word.startswith("FILTER_HOST") or word.startswith("filter-host"):
            continue
        # The host also takes hyphens or underscores for spaces and the US
        # spelling "color", so the page may show a control in those spellings.
        spelt = re.sub(r"[-_]", " ", word.lower()).replace("color", "colour")
        expect(word.lower() in names or spelt in controls, where,
               f"[PLUG-INS] names '{word}', which is no plug-in or control")
    # The files, with the filter each holds.
    pairs = re.findall(r"\\fB(\w+)\.so\\fR \((\w+)\)", sections["FILES"])
    expect(sorted(f for f, _ in pairs) == sorted(tables), where, f"[FILES] lists {pairs}")
    for file, display in pairs:
        expect(tables[file]["display_name"] == display, where, f"[FILES] says {file}.so is {display}")
    # The examples' controls exist for their plug-in, and their values are in range.
    for line in sections["EXAMPLES"].splitlines():
        match = re.search(r"filter-host run (\S+)", line)
        if not match:
            continue
        table = names.get(match.group(1).lower())
        expect(table, where, f"the example '{line}' names no plug-in")
        for kind, name, value in re.findall(r'--(track|check) "?([^="]+)=([^" ]+)"?', line):
            found = [c for c in table[kind + "s"] if name in (c["name"], c["english_name"])]
            expect(found, where, f"the example's {kind} '{name}' is no control of {table['display_name']}")
            if kind == "track":
                expect(found[0]["minimum"] <= int(value) <= found[0]["maximum"], where,
                       f"the example sets '{name}' to {value}, outside its range")


def main():
    host, completion, man_include, kdenlive_dir, shotcut_dir, *pairs = sys.argv[1:]
    tables = {}
    try:
        for pair in pairs:
            plugin, effect_path, shipped = pair.split(":")
            effect = os.path.basename(effect_path)[:-3]
            table = load_table(host, plugin)
            check_effect(effect_path, table)
            check_completion(completion, host, plugin, table)
            if shipped != "shipped":
                print(f"{table['display_name']}: the frei0r effect and completion agree with the table")
                continue
            tables[os.path.basename(plugin)[:-3]] = table
            check_kdenlive(os.path.join(kdenlive_dir, effect + ".xml"), effect, table)
            check_shotcut(os.path.join(shotcut_dir, effect), effect, table)
            print(f"{table['display_name']}: the frei0r effect, Kdenlive, Shotcut and completion agree with the table")
        check_man_page(man_include, tables)
        print("the manual page's plug-ins, files and examples agree with the tables")
    except Disagreement as e:
        print(f"disagreement: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
