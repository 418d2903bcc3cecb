// A small stand-in page: it shows what the back end publishes, as plain
// text, until the reader view replaces it.

interface OvatoRuntime {
  call(method: string, ...args: unknown[]): Promise<unknown>;
  on(event: string, handler: (payload: unknown) => void): void;
  once(event: string, handler: (payload: unknown) => void): void;
}

interface PublishedDocument {
  name: string;
  path: string;
  markdown: string;
  revision: number;
  watching: boolean;
  error: string;
}

const runtime = (globalThis as { ovato?: OvatoRuntime }).ovato;
const app = document.getElementById('app')!;
app.innerHTML = `
  <p><button id="open">打开</button> <button id="reload">刷新</button> <button id="reset">关闭文档</button></p>
  <p id="meta">尚未打开文档</p>
  <p id="notice" role="status"></p>
  <pre id="markdown" style="white-space: pre-wrap"></pre>`;
const meta = document.getElementById('meta')!;
const notice = document.getElementById('notice')!;
const text = document.getElementById('markdown')!;
let latest = -1;

function show(doc: PublishedDocument | null): void {
  if (!doc || doc.revision < latest) return;
  latest = doc.revision;
  meta.textContent = `${doc.name} · 版本 ${doc.revision} · ${doc.watching ? '正在监听' : '未监听'}${doc.error ? ' · ' + doc.error : ''}`;
  text.textContent = doc.markdown;
}

function call(method: string): void {
  if (!runtime) return;
  runtime.call(method).then(
    (result) => {
      if (method === 'Reset' && result === true) {
        meta.textContent = '尚未打开文档';
        text.textContent = '';
      } else if (result && typeof result === 'object') {
        show(result as PublishedDocument);
      }
    },
    (error: Error) => { notice.textContent = error.message; },
  );
}

for (const id of ['open', 'reload', 'reset']) {
  document.getElementById(id)!.addEventListener('click', () => call(id[0].toUpperCase() + id.slice(1)));
}

if (runtime) {
  runtime.on('document-changed', (doc) => show(doc as PublishedDocument));
  runtime.on('notice', (message) => { notice.textContent = String(message); });
  runtime.call('Current').then((doc) => show(doc as PublishedDocument | null),
    () => { notice.textContent = '读取当前文档失败，请重新打开文件。'; });
} else {
  meta.textContent = '浏览器预览 · 文件不会上传';
}
