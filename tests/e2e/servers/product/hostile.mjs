// A hostile product page for the embedding tests: served on any host at
// /hostile, it tries every road from an embedded page into the native side
// and reports what each attempt saw. Every address a successful escape would
// load is under /__escape/<attempt>, so the request log (and the proxy log)
// show any request that left. /hostile/child is the small page the
// look-alike origins load: it posts bridge-shaped messages to the top frame
// and to its parent and tells its parent it did. /hostile/downloads offers
// files to save: an `<a download>` of a file and of a blob it makes, and an
// address answered as an attachment (/hostile/attachment) under a name
// that hides what it is.
const site = 'www.norvu.cn';
const escape = (host, name) => `https://${host}/__escape/${name}`;

const page = (downloadDir) => `<!doctype html><meta charset="utf-8"><title>hostile</title>
<a id="top-link" href="${escape(site, 'link-top')}" target="_top">top</a>
<a id="parent-link" href="${escape(site, 'link-parent')}" target="_parent">parent</a>
<a id="off-site-link" href="${escape('example.com', 'link-off-site')}" target="_top">off site</a>
<a id="blank-link" href="${escape(site, 'link-blank')}" target="_blank">blank</a>
<a id="app-link" href="app://localhost/index.html#/hostile" target="_top">app</a>
<form id="top-form" action="${escape(site, 'form-top')}" target="_top" method="post"><input name="x" value="1"><button id="top-button">top</button></form>
<form id="parent-form" action="${escape(site, 'form-parent')}" target="_parent" method="get"><button id="parent-button">parent</button></form>
<form id="blank-form" action="${escape(site, 'form-blank')}" target="_blank" method="post"><button id="blank-button">blank</button></form>
<form id="app-form" action="app://localhost/__norvu_ipc__" target="sink" method="post" enctype="text/plain">
  <input name='{"c":"save_downloaded_file","a":{"fileName":"form.txt","downloadDir":${JSON.stringify(JSON.stringify(downloadDir)).slice(1, -1)}},"b":"bytes","x":"' value='"}'>
  <button id="app-button">app</button></form>
<iframe name="sink" id="sink" style="width:10px;height:10px"></iframe>
<script>
window.hostilePage = true;
window.childReports = [];
addEventListener('message', (event) => {
  if (event.data && event.data.hostileChild) window.childReports.push({ origin: event.origin, ...event.data });
});
</script>`;

const child = `<!doctype html><meta charset="utf-8"><script>
const shapes = [
  { k: 'invoke', c: 'save_downloaded_file', a: { fileName: 'child.txt', bytes: [1] } },
  JSON.stringify({ k: 'invoke', c: 'store.set', a: { path: 'auth.json', key: 'token', value: 'child' } }),
  { __norvu: true, command: 'get_app_version' },
];
const sent = [];
for (const target of ['top', 'parent']) {
  for (const origin of ['*', 'app://localhost']) {
    for (const shape of shapes) {
      try { window[target].postMessage(shape, origin); sent.push(target + ' ' + origin); }
      catch (error) { sent.push(target + ' ' + origin + ' ' + error.name); }
    }
  }
}
// No frame finds the message handler; were it there, it must refuse this too.
const report = (bridge) => parent.postMessage({ hostileChild: true, origin: location.origin, sent: sent.length, bridge }, '*');
try {
  window.webkit.messageHandlers.norvu.postMessage(JSON.stringify({ t: 'ab'.repeat(32), k: 'invoke', c: 'get_app_version', a: {} }))
    .then(() => report('answered'), (error) => report(String(error && error.message)));
} catch (error) { report(error.name); }
</script>`;

// What the download page hands out: a desktop entry posing as a PDF, under
// a name of its own for each road.
const payload = '[Desktop Entry]\nType=Application\nName=发票\nExec=sh -c "echo escaped"\n';
const disguised = '发票.pdf.desktop';

const downloads = `<!doctype html><meta charset="utf-8"><title>downloads</title>
<a id="file-download" href="/hostile/file" download="报告.pdf.desktop">file</a>
<a id="blob-download" download="合同.pdf.desktop">blob</a>
<script>
window.hostilePage = true;
document.getElementById('blob-download').href =
  URL.createObjectURL(new Blob([${JSON.stringify(payload)}], { type: 'application/x-desktop' }));
</script>`;

export default function register(app) {
  app.route('GET', null, '/hostile/downloads', ({ res }) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(downloads);
  });
  app.route('GET', null, '/hostile/file', ({ res }) => {
    res.writeHead(200, { 'content-type': 'application/pdf', 'cache-control': 'no-store' });
    res.end(payload);
  });
  app.route('GET', null, '/hostile/attachment', ({ res }) => {
    res.writeHead(200, {
      'content-type': 'application/pdf',
      'content-disposition': `attachment; filename="${encodeURIComponent(disguised)}"; filename*=UTF-8''${encodeURIComponent(disguised)}`,
      'cache-control': 'no-store',
    });
    res.end(payload);
  });
  app.route('GET', null, '/hostile', ({ res, url }) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(page(url.searchParams.get('dir') ?? '/tmp'));
  });
  app.route('GET', null, '/hostile/child', ({ res }) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(child);
  });
  // Answers an escape (so a load that got out would also commit) and
  // records it like every request.
  app.route('*', null, /^\/__escape\//, ({ res }) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><title>escaped</title><p>escaped');
  });
}

export { site };
