// Decodes a candump log with a DBC file through an independent reader (the
// npm package candied), one JSON object per frame on standard output:
//   (1436509053.850870) can0 352#0700FA0024FA
//   -> {"id":850,"name":"MSG_TARGET_ANGLES","dlc":6,"signals":{"SyncValue":7,"HorizontalAngle":0.25,...}}
// A frame the DBC does not describe gives "name": null. With --describe in
// place of the log, one JSON object says what the reader found in the DBC:
//   {"attributes":{"Baudrate":"1000000"},"messages":[{"id":256,"name":"MSG_ROTATION_RATES",
//    "description":"...","signals":[{"name":"Rate0","unit":"deg","description":"...","values":{}}]}]}
// usage: node decode.cjs FILE.dbc CANDUMP.log|--describe
const fs = require('fs');
const {Dbc, Can} = require('candied');

const [dbcPath, logPath] = process.argv.slice(2);
const can = new Can();
const database = new Dbc().load(fs.readFileSync(dbcPath, "utf8"));
can.database = database;
const known = new Map([...database.messages.values()].map((m) => [m.id, m]));

if (logPath === '--describe') {
  const attributes = Object.fromEntries([...database.attributes.values()].map((a) => [a.name, a.value]));
  const messages = [...database.messages.values()].map((m) => ({
    id: m.id, name: m.name, description: m.description,
    signals: [...m.signals.values()].map((s) => ({
      name: s.name, unit: s.unit, description: s.description,
      values: s.valueTable ? Object.fromEntries(s.valueTable) : {},
    })),
  }));
  process.stdout.write(JSON.stringify({attributes, messages}) + '\n');
  process.exit(0);
}

for (const line of fs.readFileSync(logPath, 'utf8').split('\n')) {
  const match = /^\(\S+\)\s+\S+\s+([0-9A-Fa-f]{3})#([0-9A-Fa-f]*)\s*$/.exec(line);
  if (!match) continue;
  const id = parseInt(match[1], 16);
  const bytes = (match[2].match(/../g) || []).map((b) => parseInt(b, 16));
  const message = known.get(id);
  const decoded = message && message.signals.size ? can.decode(can.createFrame(id, bytes)) : null;
  const signals = {};
  if (decoded) for (const [name, s] of decoded.boundSignals) signals[name] = s.value;
  const out = {id, name: message ? message.name : null, dlc: message ? message.dlc : null, length: bytes.length, signals};
  process.stdout.write(JSON.stringify(out) + '\n');
}
