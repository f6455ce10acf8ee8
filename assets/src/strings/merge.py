#!/usr/bin/env python3
"""Merges the English string table with the translations into the table the game loads.

Usage: merge.py ENGLISH.json TRANSLATIONS.json OUT.json
Both inputs have the shape {category: {key: {language: text}}}. The English file decides the English
texts; the translations file decides every other language. Either file may be missing.
"""
import json
import os
import sys


def load(path):
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        table = json.load(f)
    for category, keys in table.items():
        if not isinstance(keys, dict) or not all(isinstance(v, dict) for v in keys.values()):
            sys.exit(f"strings: {path}: category {category!r} is not a map of key to language texts")
    return table


def main():
    english_path, translations_path, out_path = sys.argv[1:4]
    english = load(english_path)
    translations = load(translations_path)
    merged = {}
    for table, wins in ((english, lambda lang: lang == "en"), (translations, lambda lang: lang != "en")):
        for category, keys in table.items():
            for key, texts in keys.items():
                slot = merged.setdefault(category, {}).setdefault(key, {})
                for lang, text in texts.items():
                    if wins(lang) or lang not in slot:
                        slot[lang] = text
    missing = [f"{c}.{k}" for c, keys in merged.items() for k, texts in keys.items() if "en" not in texts]
    if missing:
        sys.exit("strings: no English text for " + ", ".join(missing))
    text = json.dumps(merged, ensure_ascii=False, indent=1) + "\n"
    if os.path.exists(out_path):
        with open(out_path, encoding="utf-8") as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    with open(out_path + ".part", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(out_path + ".part", out_path)


if __name__ == "__main__":
    main()
