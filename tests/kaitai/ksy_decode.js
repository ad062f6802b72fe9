// Compiles a .ksy with the Kaitai Struct compiler and flattens frames through its ":field"
// lines, as the public frame database's tooling does.
// Usage: node ksy_decode.js KSY FRAMES_HEX OUT_JSONL   (NODE_PATH: the npm modules)
// FRAMES_HEX holds one frame per line in hex; OUT_JSONL gets one object per frame, keyed by
// field name ({"refused": reason} for a frame the definition does not parse); the first line
// lists the fields.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const yaml = require("js-yaml");
const compiler = require("kaitai-struct-compiler");
const KaitaiStream = require("kaitai-struct/KaitaiStream");

// snake_case of a .ksy name to the lowerCamelCase of the generated JavaScript.
const camel = (name) => name.replace(/_([a-z0-9])/g, (_, c) => c.toUpperCase());

async function main() {
  const [ksyPath, framesPath, outPath] = process.argv.slice(2);
  const ksy = yaml.load(fs.readFileSync(ksyPath, "utf8"));
  const fields = [...String(ksy.doc).matchAll(/^:field ([a-z0-9_]+): ([a-z0-9_.]+)$/gm)].map(
    (m) => ({ name: m[1], path: m[2].split(".").map(camel) }));
  const files = await compiler.compile("javascript", ksy, null, false);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "ksy-"));
  for (const [name, source] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), source);
  const generated = require(path.join(dir, Object.keys(files)[0]));
  const Type = generated[Object.keys(generated)[0]] || generated;
  const out = [JSON.stringify(fields.map((f) => f.name))];
  for (const line of fs.readFileSync(framesPath, "utf8").split("\n")) {
    if (!line) continue;
    let frame;
    try {
      frame = new Type(new KaitaiStream(Buffer.from(line, "hex")));
    } catch (e) {
      out.push(JSON.stringify({ refused: String(e && e.message ? e.message : e) }));
      continue;
    }
    const values = {};
    for (const f of fields) values[f.name] = f.path.reduce((o, step) => o[step], frame);
    out.push(JSON.stringify(values));
  }
  fs.writeFileSync(outPath, out.join("\n") + "\n");
  fs.rmSync(dir, { recursive: true });
}

main().catch((e) => {
  console.error(String(e && e.stack ? e.stack : e));
  process.exit(1);
});
