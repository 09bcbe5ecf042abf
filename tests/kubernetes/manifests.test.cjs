// Offline checks of deploy/kubernetes: the rendered objects against the Kubernetes API's
// schemas and the Pod Security Standards' restricted level, the security settings a later
// edit must not drop, the pod's start-up shell, and the operator's alert rules.
//   KUBECTL=kubectl node --test tests/kubernetes/
'use strict';

const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const YAML = require('yaml');

const repo = path.resolve(__dirname, '..', '..');
const deploy = path.join(repo, 'deploy', 'kubernetes');
const kubectl = process.env.KUBECTL || 'kubectl';

function parseAll(text) {
  return YAML.parseAllDocuments(text)
    .map((doc) => doc.toJS())
    .filter((object) => object != null);
}

const rendered = parseAll(
  execFileSync(kubectl, ['kustomize', deploy], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }));
const serviceMonitor = parseAll(
  fs.readFileSync(path.join(deploy, 'monitoring', 'servicemonitor.yaml'), 'utf8'))[0];
const prometheusRule = parseAll(
  fs.readFileSync(path.join(deploy, 'monitoring', 'prometheusrule.yaml'), 'utf8'))[0];
const alertRules = parseAll(
  fs.readFileSync(path.join(repo, 'deploy', 'prometheus', 'kelvarin-alerts.yml'), 'utf8'))[0];

function only(kind) {
  const found = rendered.filter((object) => object.kind === kind);
  assert.equal(found.length, 1, `one ${kind} in the rendered fleet`);
  return found[0];
}

// The model classes carry the schemas generated from the Kubernetes OpenAPI document.
function modelOf(object) {
  const [group, version] = object.apiVersion.includes('/')
    ? object.apiVersion.split('/')
    : [null, object.apiVersion];
  const module = group === 'monitoring.coreos.com'
    ? `@kubernetes-models/prometheus-operator/${group}/${version}/${object.kind}`
    : `kubernetes-models/${group ? `${group}/` : ''}${version}/${object.kind}`;
  return require(module)[object.kind];
}

function validate(object) {
  const Model = modelOf(object);
  new Model(object).validate();
}

test('every rendered object, the ServiceMonitor and the PrometheusRule pass their schema', async (t) => {
  const kinds = rendered.map((object) => object.kind).sort();
  assert.deepEqual(kinds, ['ConfigMap', 'Namespace', 'NetworkPolicy', 'PodDisruptionBudget',
    'Service', 'ServiceAccount', 'StatefulSet']);
  for (const object of [...rendered, serviceMonitor, prometheusRule]) {
    await t.test(`${object.kind} ${object.metadata.name}`, () => {
      assert.doesNotThrow(() => validate(object));
    });
  }
});

test('the schemas reject what the API server would', async (t) => {
  const broken = [
    ['a user id that is no number', (s) => {
      s.spec.template.spec.securityContext.runAsUser = 'kelvarin';
    }],
    ['a container without a name', (s) => {
      delete s.spec.template.spec.containers[0].name;
    }],
    ['a probe port of the wrong type', (s) => {
      s.spec.template.spec.containers[0].readinessProbe.httpGet.port = { name: 'metrics' };
    }],
    ['a StatefulSet without a selector', (s) => {
      delete s.spec.selector;
    }],
    ['a seccomp profile of no known type', (s) => {
      s.spec.template.spec.securityContext.seccompProfile = {};
    }],
  ];
  for (const [name, breakIt] of broken) {
    await t.test(name, () => {
      const copy = structuredClone(only('StatefulSet'));
      breakIt(copy);
      assert.throws(() => validate(copy));
    });
  }
});

test('the security settings stay on the fleet', async (t) => {
  const set = only('StatefulSet');
  const pod = set.spec.template.spec;
  const [container] = pod.containers;
  const env = Object.fromEntries(container.env.map((e) => [e.name, e.value]));
  const mountAt = (where) => container.volumeMounts.find((m) => m.mountPath === where);
  const volume = (name) => pod.volumes.find((v) => v.name === name);
  const metricsPort = container.ports.find((p) => p.name === 'metrics').containerPort;
  const pagePort = container.ports.find((p) => p.name === 'answer-page').containerPort;
  const policy = only('NetworkPolicy');
  const budget = only('PodDisruptionBudget');
  const selects = (selector) => Object.entries(selector.matchLabels)
    .every(([k, v]) => set.spec.template.metadata.labels[k] === v);

  const table = [
    ['one container, no init containers or sidecars', () => [pod.containers.length, pod.initContainers], [1, undefined]],
    ['pod runs as non-root', () => pod.securityContext.runAsNonRoot, true],
    ['pod user is not root', () => pod.securityContext.runAsUser > 0, true],
    ['pod seccomp profile', () => pod.securityContext.seccompProfile.type, 'RuntimeDefault'],
    ['container runs as non-root', () => container.securityContext.runAsNonRoot, true],
    ['no privilege escalation', () => container.securityContext.allowPrivilegeEscalation, false],
    ['read-only root file system', () => container.securityContext.readOnlyRootFilesystem, true],
    ['all capabilities dropped, none added', () => container.securityContext.capabilities, { drop: ['ALL'] }],
    ['not privileged', () => container.securityContext.privileged ?? false, false],
    ['container seccomp profile', () => container.securityContext.seccompProfile.type, 'RuntimeDefault'],
    ['no host namespaces', () => [pod.hostNetwork, pod.hostPID, pod.hostIPC], [undefined, undefined, undefined]],
    ['no host paths', () => pod.volumes.filter((v) => v.hostPath).length, 0],
    ['no API token in the pod', () => pod.automountServiceAccountToken, false],
    ['requests and limits for CPU and memory', () => [
      Object.keys(container.resources.requests).sort(),
      Object.keys(container.resources.limits).sort()], [['cpu', 'memory'], ['cpu', 'memory']]],
    ['readiness on /healthz', () => container.readinessProbe.httpGet, { path: '/healthz', port: 'metrics' }],
    ['liveness over HTTP on the metrics port', () => container.livenessProbe.httpGet.port, 'metrics'],
    ['waiting for a person keeps the pod up', () => env.KELVARIN_STAY_UP, '1'],
    ['settings folder on the claimed volume', () => [env.KELVARIN_HOME, mountAt(env.KELVARIN_HOME)?.name], ['/var/lib/kelvarin', 'settings']],
    ['one settings volume per pod', () => set.spec.volumeClaimTemplates.map((c) => c.metadata.name), ['settings']],
    ['hash key from a Secret, outside the settings folder', () => [
      path.dirname(env.KELVARIN_KEY_FILE) === mountAt(path.dirname(env.KELVARIN_KEY_FILE))?.mountPath,
      volume(mountAt(path.dirname(env.KELVARIN_KEY_FILE)).name).secret?.secretName,
      path.relative(env.KELVARIN_HOME, env.KELVARIN_KEY_FILE).startsWith('..')], [true, 'kelvarin-hash-key', true]],
    ['password Secret can be deleted', () => volume('passwords').secret, {
      secretName: 'kelvarin-passwords', defaultMode: 0o440, optional: true }],
    ['password files root\'s, readable by the pod\'s group only', () => [
      pod.securityContext.fsGroup, pod.securityContext.runAsGroup,
      volume('passwords').secret.defaultMode & 0o077], [pod.securityContext.runAsUser, pod.securityContext.runAsUser, 0o040]],
    ['metrics on the pod address and the named port', () => env.KELVARIN_METRICS, `0.0.0.0:${metricsPort}`],
    ['scraped by annotation on that port', () => set.spec.template.metadata.annotations, {
      'prometheus.io/scrape': 'true', 'prometheus.io/port': String(metricsPort), 'prometheus.io/path': '/metrics' }],
    ['disruption budget covers the pods', () => [selects(budget.spec.selector), budget.spec.maxUnavailable], [true, 1]],
    ['policy covers the pods both ways', () => [selects(policy.spec.podSelector), policy.spec.policyTypes], [true, ['Ingress', 'Egress']]],
    ['answer page on the pod address and its named port', () => env.KELVARIN_ANSWER_PAGE, `0.0.0.0:${pagePort}`],
    ['answer page token from a Secret, root\'s, readable by the pod\'s group only', () => [
      path.dirname(env.KELVARIN_ANSWER_TOKEN_FILE) === mountAt(path.dirname(env.KELVARIN_ANSWER_TOKEN_FILE))?.mountPath,
      volume(mountAt(path.dirname(env.KELVARIN_ANSWER_TOKEN_FILE)).name).secret?.secretName,
      volume('answer-page-token').secret.defaultMode & 0o077,
      path.relative(env.KELVARIN_HOME, env.KELVARIN_ANSWER_TOKEN_FILE).startsWith('..')],
    [true, 'kelvarin-answer-page', 0o040, true]],
    ['webhook from a Secret, optional', () => container.env.find((e) => e.name === 'KELVARIN_NOTIFY_WEBHOOK').valueFrom,
      { secretKeyRef: { name: 'kelvarin-notices', key: 'webhook', optional: true } }],
    ['ingress: metrics from monitoring, the answer page from the ingress only', () => policy.spec.ingress, [{
      from: [{ namespaceSelector: { matchLabels: { 'kubernetes.io/metadata.name': 'monitoring' } } }],
      ports: [{ protocol: 'TCP', port: metricsPort }] }, {
      from: [{ namespaceSelector: { matchLabels: { 'kubernetes.io/metadata.name': 'ingress' } } }],
      ports: [{ protocol: 'TCP', port: pagePort }] }]],
    ['egress: web and mail ports anywhere, DNS to the cluster only', () => policy.spec.egress, [
      { ports: [{ protocol: 'TCP', port: 80 }, { protocol: 'TCP', port: 443 },
        { protocol: 'TCP', port: 587 }, { protocol: 'TCP', port: 465 }] },
      { to: [{ namespaceSelector: { matchLabels: { 'kubernetes.io/metadata.name': 'kube-system' } } }],
        ports: [{ protocol: 'UDP', port: 53 }, { protocol: 'TCP', port: 53 }] }]],
    ['ServiceMonitor scrapes the Service\'s metrics port', () => [
      serviceMonitor.spec.endpoints[0].port,
      only('Service').spec.ports.find((p) => p.name === 'metrics')?.targetPort,
      Object.entries(serviceMonitor.spec.selector.matchLabels)
        .every(([k, v]) => only('Service').metadata.labels[k] === v)], ['metrics', 'metrics', true]],
  ];
  for (const [name, actual, expected] of table) {
    await t.test(name, () => assert.deepEqual(actual(), expected));
  }
});

// The container's shell, run by dash with its paths moved into a scratch folder and a stand-in
// kelvarin-cli that reports what it was given.
test('the pod picks its account by ordinal and names its password file', async (t) => {
  const script = only('StatefulSet').spec.template.spec.containers[0].args[0];
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvarin-pod-'));
  t.after(() => fs.rmSync(scratch, { recursive: true, force: true }));
  for (const folder of ['etc', 'passwords', 'bin']) {
    fs.mkdirSync(path.join(scratch, folder));
  }
  fs.writeFileSync(path.join(scratch, 'etc', 'accounts'),
    only('ConfigMap').data.accounts.replace(/\n$/, '\n20001\n'));
  fs.writeFileSync(path.join(scratch, 'bin', 'kelvarin-cli'),
    '#!/bin/sh\necho "$KELVARIN_ACCOUNT|$KELVARIN_PASSWORD_FILE|$#|${KELVARIN_ANSWER_PAGE_URL:-}"\n',
    { mode: 0o755 });
  const moved = script
    .replaceAll('/etc/kelvarin/', `${scratch}/etc/`)
    .replaceAll('/run/kelvarin/passwords/', `${scratch}/passwords/`);
  const run = (hostname, base) => spawnSync('/bin/dash', ['-c', moved], {
    encoding: 'utf8',
    env: { PATH: `${scratch}/bin:/usr/bin:/bin`, HOSTNAME: hostname,
      ...(base ? { ANSWER_PAGE_BASE: base } : {}) },
  });

  const cases = [
    ['kelvarin-0', 0, `10001|${scratch}/passwords/10001|0|\n`],
    ['kelvarin-1', 0, `10002|${scratch}/passwords/10002|0|https://k.example.org/kelvarin-1\n`,
      'https://k.example.org/'],
    ['kelvarin-2', 0, `20001|${scratch}/passwords/20001|0|\n`],
    ['kelvarin-3', 2, ''],
    ['kelvarin-12', 2, ''],
  ];
  for (const [hostname, status, output, base] of cases) {
    await t.test(hostname, () => {
      const result = run(hostname, base);
      assert.equal(result.status, status, result.stderr);
      assert.equal(result.stdout, output);
      if (status !== 0) {
        assert.match(result.stderr, /no account on line \d+ of the accounts list/);
      }
    });
  }
});

test('the PrometheusRule carries the plain rule file\'s groups word for word', () => {
  assert.deepEqual(prometheusRule.spec.groups, alertRules.groups);
  assert.equal(prometheusRule.metadata.namespace, serviceMonitor.metadata.namespace);
});

// The Pod Security Standards, every rule of the restricted level switched on as an error, by
// the validator's own plugin; its schema plugin, which downloads the Kubernetes schemas, stays
// off (the schemas are checked above, offline).
async function restrictedValidator() {
  const { MonokleValidator, DefaultPluginLoader, ResourceParser, DisabledFixer } =
    await import('@monokle/validation');
  const validator = new MonokleValidator({
    loader: new DefaultPluginLoader(),
    parser: new ResourceParser(),
    fixer: new DisabledFixer(),
    suppressors: [],
  });
  const plugins = { 'pod-security-standards': true };
  await validator.preload({ plugins });
  const rules = Object.fromEntries(validator.rules['pod-security-standards']
    .map((rule) => [`pod-security-standards/${rule.name}`, 'err']));
  await validator.preload({ plugins, rules });
  return validator;
}

function asResource(object, index) {
  return {
    id: `resource-${index}`,
    fileId: 'rendered',
    filePath: 'rendered.yaml',
    fileOffset: 0,
    name: object.metadata.name,
    apiVersion: object.apiVersion,
    kind: object.kind,
    namespace: object.metadata.namespace,
    content: object,
    text: YAML.stringify(object),
  };
}

// The rule ids the validator reports, sorted, without repeats.
async function pssFindings(validator, objects) {
  const response = await validator.validate({ resources: objects.map(asResource) });
  return [...new Set(response.runs.flatMap((run) => run.results.map((r) => r.ruleId)))].sort();
}

test('the fleet passes the Pod Security Standards at the restricted level', async (t) => {
  const validator = await restrictedValidator();
  await t.test('every restricted rule is on, as an error', () => {
    const restricted = validator.rules['pod-security-standards'];
    assert.ok(restricted.some((rule) => rule.id === 'PSS206'), 'the restricted rules are listed');
    for (const rule of restricted) {
      assert.deepEqual([rule.id, rule.configuration.enabled, rule.configuration.level],
        [rule.id, true, 'error']);
    }
  });
  await t.test('the rendered manifests', async () => {
    assert.deepEqual(await pssFindings(validator, rendered), []);
  });

  // Each broken copy must fail the rule that guards what was broken.
  const pod = (s) => s.spec.template.spec;
  const container = (s) => pod(s).containers[0];
  const broken = [
    ['privilege escalation allowed', 'PSS202', (s) => {
      container(s).securityContext.allowPrivilegeEscalation = true;
    }],
    ['non-root not required', 'PSS203', (s) => {
      delete pod(s).securityContext.runAsNonRoot;
      delete container(s).securityContext.runAsNonRoot;
    }],
    ['run as root', 'PSS204', (s) => {
      container(s).securityContext.runAsUser = 0;
    }],
    ['no seccomp profile', 'PSS205', (s) => {
      delete pod(s).securityContext.seccompProfile;
      delete container(s).securityContext.seccompProfile;
    }],
    ['a capability the baseline allows added', 'PSS206', (s) => {
      container(s).securityContext.capabilities = { drop: ['ALL'], add: ['CHOWN'] };
    }],
    ['capabilities not dropped', 'PSS206', (s) => {
      delete container(s).securityContext.capabilities;
    }],
    ['a host path volume', 'PSS105,PSS201', (s) => {
      pod(s).volumes.push({ name: 'host', hostPath: { path: '/' } });
    }],
    ['the host network', 'PSS102', (s) => {
      pod(s).hostNetwork = true;
    }],
    ['a privileged container', 'PSS103', (s) => {
      container(s).securityContext.privileged = true;
    }],
  ];
  for (const [name, rules, breakIt] of broken) {
    await t.test(name, async () => {
      const copy = structuredClone(only('StatefulSet'));
      breakIt(copy);
      assert.deepEqual(await pssFindings(validator, [copy]), rules.split(','));
    });
  }
});
