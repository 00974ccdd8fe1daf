"""The recipe's schema, its page, the fuzzer's dictionary and the examples,
held to the recipe reader's table of keys and to the reader itself.

    recipe_schema_test.py --keys RECIPE_KEYS --root SOURCE_TREE [unittest options]

RECIPE_KEYS is the test program that writes the reader's table of keys as
JSON and, given recipe files, the problems the reader finds in each
(tests/docs/recipe_keys.cpp). The schema is checked with Debian's
python3-jsonschema as draft 2020-12 and as draft-07, since editors may read
it as either; it uses only keywords both take alike.
"""
import argparse
import glob
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import tomllib
import unittest

try:
    import jsonschema
except ImportError:
    sys.exit("python3-jsonschema is missing: scripts/deps --test installs it")

ARGS = None
SCHEMA_LINE = "#:schema ../docs/recipe.schema.json"

# A recipe that gives every key of the table at the top and in its layer,
# each as the reader takes it.
FULL = {
    "landmass": 256, "scatter": "even", "seed": 7, "spacing": 2.5, "output": "lists", "picture": "p.PNG",
    "picture-size": 64, "mask": "m.bmp", "heightmap": "h.png", "heights": [-12.5, 300], "heightmap-grid": "cells",
    "line": "full", "origin": [200000, -5000.5],
    "keep-out": [{"name": "roads", "file": "roads.shp", "distance": 3, "width-field": "WIDTH", "fade": 4}],
    "keep-in": [{"name": "forest", "file": "forest.shp", "distance": 1.5}],
    "layer": [{
        "type": "pine", "mask": "n.png", "channel": "green", "density": 3, "spacing": 0,
        "cluster": {"objects": 6.5, "spread": 2}, "altitude": [-math.inf, 120.5],
        "altitude-fade": 2, "slope": [0, 30], "slope-fade": 5, "aspect": [315, 45], "scale": [0.8, 1.25],
        "edge": 12.5, "edge-border": True, "variation": {"size": 150, "amount": 0.6, "seed": 12},
        "tilt": 7.5, "align": 0.5, "elevation": [-0.4, 0], "elevation-mode": "absolute",
        "keep-out": {"roads": 1}, "keep-in": ["forest"],
    }],
}
# The least a recipe needs.
BASE = {"landmass": 256, "output": "lists", "mask": "m.bmp", "layer": [{"type": "pine", "density": 1}]}


def toml_value(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, (int, float)):
        return repr(v) if not math.isinf(v) else ("inf" if v > 0 else "-inf")
    if isinstance(v, str):
        return json.dumps(v, ensure_ascii=False).replace("\x7f", "\\u007f")
    if isinstance(v, list):
        return "[" + ", ".join(toml_value(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{ " + ", ".join(f'"{k}" = {toml_value(x)}' for k, x in v.items()) + " }"
    raise TypeError(v)


def toml_text(recipe):
    """The recipe as TOML: its values first, then each layer a [[layer]]
    table (a list of anything else, or a table, as a value)."""
    lines, tables = [], []
    for key, value in recipe.items():
        if key in ("layer", "keep-out", "keep-in") and isinstance(value, list) and value and \
                all(isinstance(t, dict) for t in value):
            tables += [(key, t) for t in value]
        elif isinstance(value, dict):
            lines.append(f"{key} = {{ " + ", ".join(f'"{k}" = {toml_value(v)}' for k, v in value.items()) + " }")
        else:
            lines.append(f'"{key}" = {toml_value(value)}')
    for key, table in tables:
        lines.append(f"[[{key}]]")
        lines += [f'"{k}" = {toml_value(v)}' for k, v in table.items()]
    return "\n".join(lines) + "\n"


def with_changes(recipe, top=None, layer=None, drop=(), drop_in_layer=()):
    out = {k: v for k, v in recipe.items() if k not in drop}
    out.update(top or {})
    if "layer" in out and isinstance(out["layer"], list) and (layer or drop_in_layer):
        first = {k: v for k, v in out["layer"][0].items() if k not in drop_in_layer}
        first.update(layer or {})
        out["layer"] = [first] + out["layer"][1:]
    return out


def run_keys(*files):
    out = subprocess.run([ARGS.keys, *files], check=True, capture_output=True, text=True, encoding="utf-8").stdout
    return json.loads(out)


class RecipeSchema(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.table = run_keys()
        with open(os.path.join(ARGS.root, "docs", "recipe.schema.json"), encoding="utf-8") as f:
            cls.schema = json.load(f)
        cls.validators = [jsonschema.Draft202012Validator(cls.schema), jsonschema.Draft7Validator(cls.schema)]

    def schema_takes(self, data):
        """Whether the schema takes the data, the same under both drafts."""
        verdicts = [v.is_valid(data) for v in self.validators]
        self.assertEqual(verdicts[0], verdicts[1], f"the drafts differ on {data}")
        return verdicts[0]

    def reader_problems(self, texts):
        with tempfile.TemporaryDirectory() as folder:
            files = []
            for i, text in enumerate(texts):
                files.append(os.path.join(folder, f"r{i}.toml"))
                with open(files[-1], "w", encoding="utf-8") as f:
                    f.write(text)
            said = run_keys(*files)
            return [said[f] for f in files]

    def test_the_schema_is_a_schema_of_both_drafts(self):
        self.assertEqual(self.schema["$schema"], "https://json-schema.org/draft/2020-12/schema")
        jsonschema.Draft202012Validator.check_schema(self.schema)
        jsonschema.Draft7Validator.check_schema(self.schema)

    def test_the_schema_has_the_tables_keys_kinds_bounds_and_summaries(self):
        faults = []
        places = [("top", self.schema), ("layer", self.schema["$defs"]["layer"]), ("area", self.schema["$defs"]["area"])]
        for where, place in places:
            keys = self.table[where]
            with self.subTest(where=where):
                self.assertEqual(list(place["properties"]), [k["name"] for k in keys])
                self.assertIs(place["additionalProperties"], False)
                self.assertEqual(sorted(place["required"]), sorted(k["name"] for k in keys if k["required"]))
                needs = sorted((c["if"]["required"][0], c["then"]["required"][0]) for c in place.get("allOf", [])
                               if list(c["if"]) == ["required"] and list(c["then"]) == ["required"])
                self.assertEqual(needs, sorted((k["name"], k["needs"]) for k in keys if k["needs"]))
            for key in keys:
                got = place["properties"].get(key["name"])
                if got is not None:
                    faults += [f"{where} {key['name']}: {fault}" for fault in self.kind_faults(key, got)]
        self.assertEqual(faults, [])

    def kind_faults(self, key, got):
        """How the schema's entry `got` differs from the table's key."""
        def bound(name, value):  # an infinite bound (None) is no bound in the schema
            return [] if got.get(name) == value else [f"{name} {got.get(name)}, the table's {value}"]

        kind, low, high = key["kind"], key["min"], key["max"]
        faults = [] if got.get("description", "").startswith(key["summary"]) else ["a description not starting "
                                                                                     f"with {key['summary']!r}"]
        if kind == "whole":
            faults += bound("type", "integer") + bound("minimum", low) + bound("maximum", high)
        elif kind == "number":
            faults += bound("type", "number") + bound("maximum", high)
            faults += bound("exclusiveMinimum", low) + bound("minimum", None) if key["aboveMin"] else \
                bound("minimum", low) + bound("exclusiveMinimum", None)
        elif kind in ("range", "turn"):
            faults += bound("type", "array") + bound("minItems", 2) + bound("maxItems", 2)
            faults += bound("uniqueItems", True if kind == "turn" or key["strict"] else None)
            items = got.get("items", {})
            for name, value in (("type", "number"), ("minimum", low), ("maximum", high)):
                if items.get(name) != value:
                    faults.append(f"each end's {name} {items.get(name)}, the table's {value}")
        elif kind == "range-or-number":
            # One number, or two ends, each within the bounds.
            one = [o for o in got.get("oneOf", []) if o.get("type") == "number"]
            two = [o for o in got.get("oneOf", []) if o.get("type") == "array"]
            if len(one) != 1 or len(two) != 1:
                faults.append("not one number or an array of two")
            else:
                low_name = "exclusiveMinimum" if key["aboveMin"] else "minimum"
                for name, value in ((low_name, low), ("maximum", high)):
                    if one[0].get(name) != value or two[0].get("items", {}).get(name) != value:
                        faults.append(f"{name} of the number or the ends, the table's {value}")
                if two[0].get("minItems") != 2 or two[0].get("maxItems") != 2:
                    faults.append("not two ends")
        elif kind == "point":
            faults += bound("type", "array") + bound("minItems", 2) + bound("maxItems", 2)
            items = got.get("items", {})
            for name, value in (("type", "number"), ("exclusiveMinimum", low), ("exclusiveMaximum", high)):
                if items.get(name) != value:
                    faults.append(f"each coordinate's {name} {items.get(name)}, the table's {value}")
        elif kind == "choice":
            faults += bound("enum", key["choices"])
        elif kind in ("name", "path"):
            faults += bound("type", "string")
        elif kind == "tables":
            faults += bound("type", "array") + bound("minItems", 1) + bound("items", {"$ref": "#/$defs/layer"})
        elif kind == "areas":
            faults += bound("type", "array") + bound("items", {"$ref": "#/$defs/area"})
        elif kind == "text":
            faults += bound("type", "string") + bound("minLength", 1)
        elif kind == "distances":
            faults += bound("type", "object")
            each = got.get("additionalProperties", {})
            numbers = [o for o in each.get("oneOf", []) if o.get("type") == "number"]
            if [o.get("const") for o in each.get("oneOf", []) if "const" in o] != [False] or len(numbers) != 1 or \
                    numbers[0].get("minimum") != low:
                faults.append("not a table of distances of 0 or more, or false")
        elif kind == "names":
            faults += bound("type", "array") + bound("items", {"type": "string"})
        elif kind == "flag":
            faults += bound("type", "boolean")
        elif kind == "table":
            faults += bound("type", "object") + bound("additionalProperties", False)
            fields = got.get("properties", {})
            if list(fields) != [f["name"] for f in key["fields"]]:
                faults.append(f"fields {list(fields)}, the table's {[f['name'] for f in key['fields']]}")
            if sorted(got.get("required", [])) != sorted(f["name"] for f in key["fields"] if f["required"]):
                faults.append(f"required fields {got.get('required')}")
            for field in key["fields"]:
                if field["name"] in fields:
                    faults += [f"{field['name']}: {fault}" for fault in self.kind_faults(field, fields[field["name"]])]
        else:
            faults.append(f"a kind the test does not know: {kind}")
        return faults

    def test_the_schema_and_the_reader_take_and_refuse_the_same_recipes(self):
        cases = [("every key", FULL, True)] + self.cases_from_the_table() + HAND_CASES
        self.assertEqual(set(FULL), {k["name"] for k in self.table["top"]})
        self.assertEqual(set(FULL["layer"][0]), {k["name"] for k in self.table["layer"]})
        self.assertEqual(set(FULL["keep-out"][0]), {k["name"] for k in self.table["area"]})
        texts = [c if isinstance(c, str) else toml_text(c) for _, c, _ in cases]
        problems = self.reader_problems(texts)
        faults = []
        for (what, _, takes), text, said in zip(cases, texts, problems):
            schema_takes = self.schema_takes(tomllib.loads(text))
            if (not said) != takes:
                faults.append(f"{what}: the reader {'refuses' if said else 'takes'} it {said}\n{text}")
            if schema_takes != takes:
                faults.append(f"{what}: the schema {'takes' if schema_takes else 'refuses'} it\n{text}")
        if faults:
            self.fail("\n".join(faults))

    def cases_from_the_table(self):
        """(what, recipe, taken) for each key: its bounds, choices, kind,
        a needed key left out, a key without the one it needs."""
        cases = []
        for where in ("top", "layer", "area"):
            for key in self.table[where]:
                name = key["name"]

                def given(value, also=None):
                    change = {name: value}
                    if key["needs"]:
                        change[key["needs"]] = (FULL if where == "top" else FULL["layer"][0])[key["needs"]]
                    change.update(also or {})
                    if where == "area":
                        return with_changes(BASE, top={"keep-out": [dict(AREA, **change)]})
                    return with_changes(BASE, top=change) if where == "top" else with_changes(BASE, layer=change)

                def case(text, value, takes):
                    cases.append((f"{where} {name} = {toml_value(value)}: {text}", given(value), takes))

                kind, low, high = key["kind"], key["min"], key["max"]
                if kind in ("tables", "areas", "distances", "names"):
                    continue  # their cases are written by hand
                if kind in ("whole", "number"):
                    for text, value, takes in number_values(key):
                        case(text, value, takes)
                if kind == "flag":
                    case("true", True, True)
                    case("false", False, True)
                    case("the text of true", "true", False)
                    case("a number", 1, False)
                if kind == "table":
                    full = FULL["layer"][0][name]
                    case("every field", full, True)
                    case("not a table", 1, False)
                    case("an unknown field", dict(full, colour=1), False)
                    for field in key["fields"]:
                        for text, value, takes in number_values(field):
                            case(f"{field['name']} {text}", dict(full, **{field["name"]: value}), takes)
                        left = {k: v for k, v in full.items() if k != field["name"]}
                        case(f"{field['name']} left out", left, not field["required"])
                if kind in ("range", "turn"):
                    a = low if low is not None else -1000
                    b = high if high is not None else 1000
                    case("the widest", [a, b], True)
                    case("one number", a, False)
                    case("one end", [a], False)
                    case("three ends", [a, a, b], False)
                    case("equal ends", [a, a], kind == "range" and not key["strict"])
                    if low is not None:
                        case("an end below the least", [low - 1, b], False)
                    if high is not None:
                        case("an end above the most", [a, high + 1], False)
                if kind == "range-or-number":
                    case("one number", high, True)
                    case("the widest", [low + 0.25 if key["aboveMin"] else low, high], True)
                    case("the least as one number", low, not key["aboveMin"])
                    case("an end above the most", [high / 2, high + 1], False)
                    case("three ends", [high / 2, high / 2, high], False)
                if kind == "point":
                    case("within", [low / 2, high / 2], True)
                    case("at a bound", [low, 0], False)
                    case("one number", 0, False)
                    case("three numbers", [0, 0, 0], False)
                if kind == "choice":
                    for choice in key["choices"]:
                        case("a choice", choice, True)
                    case("a choice in capitals", key["choices"][0].upper(), False)
                    case("not text", 1, False)
                if kind in ("path", "name", "text"):
                    case("empty", "", False)
                    case("not text", 1, False)
                if key["required"]:
                    if where == "area":
                        recipe = with_changes(BASE, top={"keep-out": [{k: v for k, v in AREA.items() if k != name}]})
                    else:
                        recipe = with_changes(BASE, drop=[name]) if where == "top" else \
                            with_changes(BASE, drop_in_layer=[name])
                    cases.append((f"{where} {name} left out", recipe, False))
                if key["needs"]:
                    value = (FULL if where == "top" else FULL["layer"][0])[name]
                    recipe = with_changes(BASE, top={name: value}) if where == "top" else \
                        with_changes(BASE, layer={name: value})
                    cases.append((f"{where} {name} without {key['needs']}", recipe, False))
        return cases

    def test_the_examples_name_the_schema_and_are_taken(self):
        examples = sorted(glob.glob(os.path.join(ARGS.root, "examples", "*.toml")))
        self.assertTrue(examples)
        problems = run_keys(*examples)
        for example in examples:
            with self.subTest(example=os.path.basename(example)):
                with open(example, encoding="utf-8") as f:
                    text = f.read()
                first = text.splitlines()[0]
                self.assertEqual(first, SCHEMA_LINE)
                named = os.path.join(os.path.dirname(example), first.split(maxsplit=1)[1])
                self.assertTrue(os.path.samefile(named, os.path.join(ARGS.root, "docs", "recipe.schema.json")))
                self.assertTrue(self.schema_takes(tomllib.loads(text)))
                self.assertEqual(problems[example], [])

    def test_the_dictionary_quotes_every_key_and_choice(self):
        with open(os.path.join(ARGS.root, "tests", "cli", "recipe_fuzzer.dict"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        # The keys stand from the comment that opens with "The keys" to the next comment.
        start = next(i for i, line in enumerate(lines) if line.startswith("# The keys"))
        while lines[start].startswith("#"):
            start += 1
        end = next((i for i in range(start, len(lines)) if lines[i].startswith("#")), len(lines))
        self.assertEqual(sorted(line.strip('"') for line in lines[start:end]), self.names())
        for key in self.table["top"] + self.table["layer"] + self.table["area"]:
            for choice in key["choices"]:
                self.assertIn(f'"\\"{choice}\\""', lines, key["name"])

    def test_the_page_names_every_key_in_its_tables(self):
        with open(os.path.join(ARGS.root, "docs", "recipes.md"), encoding="utf-8") as f:
            page = f.read()
        section = page.split("\n## The keys\n", 1)[1].split("\n## ", 1)[0]
        tables, current = [], None
        for line in section.splitlines():
            if line.startswith("|"):
                if current is None:
                    current = []
                    tables.append(current)
                cell = line.split("|")[1].strip()
                if re.fullmatch(r"`[^`]+`", cell):
                    current.append(cell.strip("`").strip("[]"))
            else:
                current = None
        self.assertEqual(len(tables), 3, "the top's table, the layer's and the keep-out's")
        self.assertEqual(tables[0], [k["name"] for k in self.table["top"]])
        self.assertEqual(tables[1], [k["name"] for k in self.table["layer"]])
        self.assertEqual(tables[2], [k["name"] for k in self.table["area"]])

    def names(self):
        keys = self.table["top"] + self.table["layer"] + self.table["area"]
        return sorted({k["name"] for k in keys} | {f["name"] for k in keys for f in k["fields"]})


def number_values(key):
    """(what, value, taken) for a whole number's or a number's bounds."""
    low, high, values = key["min"], key["max"], [("the text of a number", "1", False)]
    if low is not None:
        values += [("the least", low, not key["aboveMin"]), ("below the least", low - 1, False)]
    if high is not None:
        values += [("the most", high, True), ("above the most", high + 1, False)]
    if key["kind"] == "whole":
        values.append(("not whole", low + 0.5, False))
    elif key["aboveMin"]:
        values.append(("just above the least", low + 0.25, True))
    return values


LAYER = {"type": "pine", "density": 1}
AREA = {"name": "roads", "file": "roads.shp"}

# Cases the table does not make: keys of no table, the recipe's structure,
# rules between keys, type names, infinite ends.
HAND_CASES = [
    ("a keep-out and a keep-in", with_changes(BASE, top={
        "keep-out": [AREA], "keep-in": [{"name": "forest", "file": "f.shp"}]},
        layer={"keep-out": {"roads": 2}, "keep-in": ["forest"]}), True),
    ("a layer ignoring a keep-out", with_changes(BASE, top={"keep-out": [AREA]}, layer={"keep-out": {"roads": False}}),
     True),
    ("a layer's keep-out distance below 0", with_changes(BASE, top={"keep-out": [AREA]},
                                                          layer={"keep-out": {"roads": -1}}), False),
    ("a layer's keep-out distance true", with_changes(BASE, top={"keep-out": [AREA]},
                                                       layer={"keep-out": {"roads": True}}), False),
    ("keep-in names not a list", with_changes(BASE, top={"keep-in": [AREA]}, layer={"keep-in": "roads"}), False),
    ("an unknown key in a keep-out", with_changes(BASE, top={"keep-out": [dict(AREA, distanse=3)]}), False),
    ("a keep-out that is not a table", with_changes(BASE, top={"keep-out": [1]}), False),
    ("an unknown key", with_changes(BASE, top={"sede": 4}), False),
    ("an unknown key in a layer", with_changes(BASE, layer={"chanel": "red"}), False),
    ("a key of a layer at the top", with_changes(BASE, top={"density": 4}), False),
    ("a key of the top in a layer", with_changes(BASE, layer={"landmass": 256}), False),
    ("one [layer] table", with_changes(BASE, top={"layer": LAYER}), False),
    ("no layer in the list", with_changes(BASE, top={"layer": []}), False),
    ("a layer that is not a table", with_changes(BASE, top={"layer": [1]}), False),
    ("two layers", with_changes(BASE, top={"layer": [LAYER, {"type": "oak", "density": 2}]}), True),
    ("no mask for a layer", with_changes(BASE, drop=["mask"]), False),
    ("each layer its own mask", with_changes(BASE, drop=["mask"], layer={"mask": "m.bmp"}), True),
    ("a second layer without a mask", with_changes(BASE, drop=["mask"], top={
        "layer": [{"type": "pine", "density": 1, "mask": "m.bmp"}, {"type": "oak", "density": 1}]}), False),
    ("the classic scatter with the recipe's spacing", with_changes(BASE, top={"scatter": "classic", "spacing": 2}),
     False),
    ("the classic scatter with a layer's spacing", with_changes(BASE, top={"scatter": "classic"},
                                                                layer={"spacing": 2}), False),
    ("the even scatter with a layer's spacing", with_changes(BASE, top={"scatter": "even"}, layer={"spacing": 2}),
     True),
    ("the classic scatter with a layer in clumps", with_changes(BASE, top={"scatter": "classic"},
                                                                layer={"cluster": {"objects": 3, "spread": 1}}), False),
    ("a layer in clumps, the scatter left out", with_changes(BASE, layer={"cluster": {"objects": 1, "spread": 0.25}}),
     True),
    ("an altitude open at both ends", with_changes(BASE, layer={"altitude": [-math.inf, math.inf]}), True),
    ("a slope's whole numbers as decimals", with_changes(BASE, layer={"slope": [0.0, 90.0]}), True),
    ("an aspect across north", with_changes(BASE, layer={"aspect": [350, 10.5]}), True),
    ("a picture ending in .png", with_changes(BASE, top={"picture": "a/b.png"}), True),
    ("a picture of another kind", with_changes(BASE, top={"picture": "b.bmp"}), False),
    ("a picture named .png in its folder only", with_changes(BASE, top={"picture": "x.png/b"}), False),
] + [
    (f"the type {t!r}", with_changes(BASE, layer={"type": t}), takes) for t, takes in [
        ("pine tree", True), ("Bříza", True), ("a.b", True), ("con-x", True), ("CONSOLE", True), ("com10", True),
        ("lpt", True), ("NUL1", True), ("nul", False), ("Con", False), ("aux .x", False), ("com3.old", False),
        ("Lpt¹", False), ("CONOUT$", False), ("../up", False), ("a\\b", False), ("..", False), ("a:b", False),
        ("x?", False), ("tab\t", False), ("del\x7f", False), ("end.", False), ("end ", False),
    ]
]


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--keys", required=True)
    parser.add_argument("--root", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
