// deploy/grafana's dashboard type-checked with the TypeScript compiler against Grafana's
// published schema (@grafana/schema, pinned in package-lock.json): its JSON, taken as an
// object literal, must satisfy the dashboard type with each panel's options and queries, with
// no key the type lacks. Broken copies must fail, so the check is known to bite.
//   node --test tests/monitoring/
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const ts = require('typescript');

const here = __dirname;
const repo = path.resolve(here, '..', '..');
const dashboardFile = path.join(repo, 'deploy', 'grafana', 'kelvarin-fleet.json');
const dashboard = JSON.parse(fs.readFileSync(dashboardFile, 'utf8'));

// Files that exist only for the compiler, in a folder beside this one's node_modules.
const virtualFolder = path.join(here, 'virtual-checks');

function checkSource(object) {
  return "import type { KelvarinDashboard } from '../dashboard_types';\n" +
    `export const dashboard = ${JSON.stringify(object, null, 2)} satisfies KelvarinDashboard;\n`;
}

// Compiles every source in one program; returns the diagnostics' texts by name.
function typeCheck(sources) {
  const options = {
    strict: true,
    noEmit: true,
    target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    skipLibCheck: true,
    types: [],
  };
  const virtual = new Map(Object.entries(sources)
    .map(([name, text]) => [path.join(virtualFolder, `${name}.ts`), text]));
  const host = ts.createCompilerHost(options);
  const { fileExists, readFile, getSourceFile } = host;
  host.fileExists = (file) => virtual.has(file) || fileExists.call(host, file);
  host.readFile = (file) => virtual.get(file) ?? readFile.call(host, file);
  host.getSourceFile = (file, language, ...rest) => virtual.has(file)
    ? ts.createSourceFile(file, virtual.get(file), language)
    : getSourceFile.call(host, file, language, ...rest);
  const program = ts.createProgram([...virtual.keys()], options, host);
  const found = {};
  for (const [file] of virtual) {
    const source = program.getSourceFile(file);
    found[path.basename(file, '.ts')] = [
      ...program.getSyntacticDiagnostics(source),
      ...program.getSemanticDiagnostics(source),
    ].map((d) => ts.flattenDiagnosticMessageText(d.messageText, '\n'));
  }
  // The helper types themselves must compile.
  found.dashboard_types = program.getGlobalDiagnostics()
    .map((d) => ts.flattenDiagnosticMessageText(d.messageText, '\n'));
  return found;
}

const panel = (copy, type) => copy.panels.find((p) => p.type === type);
const broken = [
  ['a panel type Grafana does not have', (d) => { d.panels[0].type = 'stats'; }],
  ['a misspelt panel key', (d) => { d.panels[0].gridPoss = d.panels[0].gridPos; }],
  ['a width as text', (d) => { d.panels[0].gridPos.w = '6'; }],
  ['a threshold mode of no name', (d) => {
    panel(d, 'stat').fieldConfig.defaults.thresholds.mode = 'absolut';
  }],
  ['a query without its refId', (d) => { delete d.panels[0].targets[0].refId; }],
  ['a query without its expression', (d) => { delete panel(d, 'timeseries').targets[0].expr; }],
  ['a legend shown as no known mode', (d) => {
    panel(d, 'timeseries').options.legend.displayMode = 'tabular';
  }],
  ['a stat coloured by no known mode', (d) => { panel(d, 'stat').options.colorMode = 'rainbow'; }],
  ['a time series drawn in no known style', (d) => {
    panel(d, 'timeseries').fieldConfig.defaults.custom.drawStyle = 'dots';
  }],
  ['a dashboard without its schema version', (d) => { delete d.schemaVersion; }],
];

test('the dashboard satisfies Grafana\'s schema, and broken copies do not', async (t) => {
  const sources = { dashboard: checkSource(dashboard) };
  broken.forEach(([, breakIt], index) => {
    const copy = structuredClone(dashboard);
    breakIt(copy);
    sources[`broken${index}`] = checkSource(copy);
  });
  const found = typeCheck(sources);

  await t.test('kelvarin-fleet.json', () => {
    assert.deepEqual(found.dashboard, []);
    assert.deepEqual(found.dashboard_types, []);
  });
  for (const [index, [name]] of broken.entries()) {
    await t.test(name, () => {
      assert.notDeepEqual(found[`broken${index}`], [], 'the type check let it pass');
    });
  }
});

test('every panel has queries, each with its own refId', () => {
  for (const p of dashboard.panels) {
    assert.ok(p.targets.length > 0, p.title);
    const ids = p.targets.map((target) => target.refId);
    assert.equal(new Set(ids).size, ids.length, p.title);
  }
});
