// The panel's pages in the browser, built from the description the panel serves (/api/pages):
// every label, rectangle and image comes from there. Presses and slider positions go to the
// panel over one WebSocket; the panel answers with the status text, the link's look, the routing
// line, the slider positions, the chosen selectors and, for a press of ours that sent nothing,
// a notice.
'use strict';
(function () {
  const RETRY_MS = 3000;
  const tabs = document.getElementById('tabs');
  const stage = document.getElementById('stage');
  const win = document.getElementById('window');
  const statusLine = document.getElementById('status');
  const gone = document.getElementById('gone');
  const banner = document.getElementById('banner');
  const veil = document.getElementById('veil');
  const routing = document.getElementById('routing');
  let doc = null;
  let ws = null;
  let current = null;
  let retryTimer = 0;
  const sliders = new Map();  // "page/id" -> input element
  const held = new Set();     // sliders under a finger or the mouse: not moved by the panel
  const HOLD_MS = 1000;       // a guarded button sends after being held this long
  const NOTICE_MS = 4000;     // a notice stays in the status line this long
  const MISSING_MS = 1500;    // the buttons of a group still to choose are framed this long
  const buttons = new Map();  // "page/id" -> button element
  let statusText = '';
  let noticeTimer = 0;

  function make(tag, className, parent) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (parent) parent.appendChild(e);
    return e;
  }
  function place(e, r) {
    e.style.left = r.x + 'px';
    e.style.top = r.y + 'px';
    e.style.width = r.w + 'px';
    e.style.height = r.h + 'px';
  }
  function send(message) {
    if (ws && ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(message));
  }

  function build() {
    win.replaceChildren();
    tabs.replaceChildren();
    sliders.clear();
    buttons.clear();
    win.style.width = doc.window.width + 'px';
    win.style.height = doc.window.height + 'px';
    win.style.backgroundImage = 'url("' + doc.window.background + '")';
    for (const n of doc.nav) {
      const b = make('button', 'navbtn', win);
      b.type = 'button';
      b.dataset.page = n.page;
      b.setAttribute('role', 'tab');
      b.setAttribute('aria-label', n.label);
      place(b, n);
      const face = make('img', 'face', b);
      face.src = n.face;
      face.alt = '';
      const alt = make('img', 'alternate', b);
      alt.src = n.alternate;
      alt.alt = '';
      b.addEventListener('click', () => show(n.page));
      const t = make('button', '', tabs);
      t.type = 'button';
      t.dataset.page = n.page;
      t.setAttribute('role', 'tab');
      t.textContent = n.label;
      t.addEventListener('click', () => show(n.page));
    }
    for (const p of doc.pages) {
      const page = make('section', 'page', win);
      page.id = 'page-' + p.name;
      page.dataset.page = p.name;
      page.setAttribute('aria-label', p.title);
      page.style.left = doc.window.pageX + 'px';
      page.style.width = p.width + 'px';
      page.style.height = p.height + 'px';
      page.style.backgroundImage = 'url("' + p.background + '")';
      page.hidden = true;
      for (const b of p.buttons) addButton(page, p, b);
      for (const s of p.sliders) addSlider(page, p, s);
    }
    const wanted = decodeURIComponent(location.hash.slice(1));
    show(doc.pages.some(p => p.name === wanted) ? wanted : (doc.pages[0] || {}).name);
    setStatus(doc.status);
  }

  function addButton(page, p, b) {
    const e = make('button', 'btn', page);
    e.type = 'button';
    e.dataset.id = b.id;
    e.setAttribute('aria-label', b.label.replace('\n', ' '));
    e.title = b.group ? b.group + ': ' + b.label.replace('\n', ' ') : b.label;
    place(e, b);
    buttons.set(p.name + '/' + b.id, e);
    const img = make('img', '', e);
    img.src = b.face;
    img.alt = '';
    img.draggable = false;
    if (b.selector) addRing(e, img, b);
    if (b.guarded) {
      addHold(e, p, b);
      return;
    }
    // As in the window, the press acts when the finger or the button goes down.
    e.addEventListener('pointerdown', ev => {
      if (ev.pointerType === 'mouse' && ev.button !== 0) return;
      ev.preventDefault();
      e.classList.add('down');
      try { e.setPointerCapture(ev.pointerId); } catch (_) { /* synthetic pointer */ }
      send({ type: 'press', page: p.name, id: b.id });
    });
    const up = () => e.classList.remove('down');
    e.addEventListener('pointerup', up);
    e.addEventListener('pointercancel', up);
    e.addEventListener('lostpointercapture', up);
    e.addEventListener('contextmenu', ev => ev.preventDefault());
  }

  // A selector shows the chosen one of its group latched: the face held pressed and a ring on
  // the edge of its pill. The pill is where the artwork draws it: 2 px in from the face's left,
  // top and right, 4 px from its bottom, within the part the button shows.
  function addRing(e, img, b) {
    e.classList.add('selector');
    e.setAttribute('aria-pressed', 'false');
    const ring = make('span', 'ring', e);
    ring.setAttribute('aria-hidden', 'true');
    const fit = () => {
      // Moved with the pressed face, and kept whole inside the button.
      const w = Math.min(Math.min(img.naturalWidth - 2, b.w) - 2, b.w - 3);
      const h = Math.min(Math.min(img.naturalHeight - 4, b.h) - 2, b.h - 3);
      if (w <= 0 || h <= 0) return;
      ring.style.width = w + 'px';
      ring.style.height = h + 'px';
      ring.style.borderRadius = h / 2 + 'px';
    };
    if (img.complete) fit(); else img.addEventListener('load', fit);
  }

  function showSelection(page, ids) {
    const chosen = new Set(ids);
    for (const [key, e] of buttons) {
      if (!key.startsWith(page + '/') || !e.classList.contains('selector')) continue;
      const on = chosen.has(Number(e.dataset.id));
      e.classList.toggle('latched', on);
      e.setAttribute('aria-pressed', on ? 'true' : 'false');
    }
  }

  // A press of ours that sent nothing: the reason in the status line for a while, and the
  // selector groups it still needs framed.
  function showNotice(m) {
    clearTimeout(noticeTimer);
    statusLine.textContent = m.text || '\u00a0';
    statusLine.classList.add('notice');
    noticeTimer = setTimeout(() => {
      noticeTimer = 0;
      statusLine.classList.remove('notice');
      statusLine.textContent = statusText || '\u00a0';
    }, NOTICE_MS);
    for (const id of m.mark || []) {
      const e = buttons.get(m.page + '/' + id);
      if (!e) continue;
      clearTimeout(e.missingTimer);
      e.classList.add('missing');
      e.missingTimer = setTimeout(() => e.classList.remove('missing'), MISSING_MS);
    }
  }

  // The window's link: a banner in its colours and the pages under a veil while it is not up.
  // The veil lets every press through (a press then says why nothing was sent).
  function showLink(look) {
    document.body.dataset.link = look;
    const up = look === 'connected';
    banner.hidden = up;
    veil.hidden = up;
    banner.classList.toggle('down', look === 'down');
    banner.classList.toggle('connecting', look === 'connecting');
    banner.textContent = statusText || (look === 'down' ? 'not connected' : 'connecting');
  }

  // One line when it fits, with the font a little smaller if need be; otherwise wrapped at the
  // full size. Never cut.
  function showRouting(text) {
    routing.textContent = text || '\u00a0';
    fitRouting();
  }
  function fitRouting() {
    routing.classList.remove('wrap');
    routing.style.fontSize = '';
    let size = parseFloat(getComputedStyle(routing).fontSize);
    const floor = size - 3;
    while (routing.scrollWidth > routing.clientWidth && size > floor) {
      size -= 1;
      routing.style.fontSize = size + 'px';
    }
    if (routing.scrollWidth > routing.clientWidth) {
      routing.style.fontSize = '';
      routing.classList.add('wrap');
    }
  }

  // A guarded button sends only after it has been held for HOLD_MS: a fill runs across it while
  // it is held and stays full once the press is sent; lifting, leaving or a cancelled pointer
  // before the end sends nothing. One hold sends one press.
  function addHold(e, p, b) {
    e.classList.add('guarded');
    e.title += ' \u2014 hold for 1 s. ' + (b.warning || '');
    e.style.setProperty('--hold-ms', HOLD_MS + 'ms');
    const fill = make('span', 'fill', e);
    fill.setAttribute('aria-hidden', 'true');
    let timer = 0;
    const stop = () => {
      clearTimeout(timer);
      timer = 0;
      e.classList.remove('down', 'holding', 'sent');
    };
    e.addEventListener('pointerdown', ev => {
      if (ev.pointerType === 'mouse' && ev.button !== 0) return;
      ev.preventDefault();
      stop();
      e.classList.add('down', 'holding');
      try { e.setPointerCapture(ev.pointerId); } catch (_) { /* synthetic pointer */ }
      timer = setTimeout(() => {
        timer = 0;
        e.classList.replace('holding', 'sent');
        send({ type: 'press', page: p.name, id: b.id });
      }, HOLD_MS);
    });
    // The pointer is captured, so leaving the button is seen by position.
    e.addEventListener('pointermove', ev => {
      if (!timer) return;
      const r = e.getBoundingClientRect();
      if (ev.clientX < r.left || ev.clientX >= r.right || ev.clientY < r.top || ev.clientY >= r.bottom)
        stop();
    });
    e.addEventListener('pointerup', stop);
    e.addEventListener('pointercancel', stop);
    e.addEventListener('pointerleave', stop);
    e.addEventListener('lostpointercapture', stop);
    e.addEventListener('contextmenu', ev => ev.preventDefault());
  }

  function addSlider(page, p, s) {
    const e = make('input', 'slider', page);
    e.type = 'range';
    e.min = s.min;
    e.max = s.max;
    e.step = 1;
    e.value = s.position;
    e.dataset.id = s.id;
    e.setAttribute('aria-label', s.meaning);
    // Taller than the channel, centred on it, for a finger.
    const extra = 10;
    place(e, { x: s.x, y: s.y - extra, w: s.w, h: s.h + 2 * extra });
    e.style.setProperty('--track-h', s.h + 'px');
    e.style.setProperty('--channel', 'url("' + s.channel + '")');
    e.style.setProperty('--thumb', 'url("' + s.thumb + '")');
    e.style.setProperty('--thumb-w', s.thumbWidth + 'px');
    e.style.setProperty('--thumb-h', s.thumbHeight + 'px');
    const key = p.name + '/' + s.id;
    sliders.set(key, e);
    const value = () => send({ type: 'slider', page: p.name, id: s.id, position: Number(e.value) });
    // Each change while moving, and once more when it ends, as the window's slider reports.
    e.addEventListener('input', value);
    e.addEventListener('change', value);
    e.addEventListener('pointerdown', () => held.add(key));
    const release = () => held.delete(key);
    e.addEventListener('pointerup', release);
    e.addEventListener('pointercancel', release);
  }

  function show(name) {
    if (!name) return;
    current = name;
    for (const page of win.querySelectorAll('.page')) page.hidden = page.dataset.page !== name;
    for (const b of document.querySelectorAll('[role="tab"]'))
      b.setAttribute('aria-selected', b.dataset.page === name ? 'true' : 'false');
    if (location.hash.slice(1) !== name) history.replaceState(null, '', '#' + name);
    layout();
  }

  function layout() {
    if (!doc) return;
    const portrait = innerHeight > innerWidth;
    document.body.classList.toggle('portrait', portrait);
    const page = doc.pages.find(p => p.name === current) || doc.pages[0];
    if (!page) return;
    // Landscape: the whole window (navigation column and page); portrait: the page alone, under
    // the tabs. Scaled to fit, never cut.
    const w = portrait ? page.width : doc.window.width;
    const h = portrait ? page.height : doc.window.height;
    const left = portrait ? 0 : doc.window.pageX;
    for (const e of win.querySelectorAll('.page')) e.style.left = left + 'px';
    win.style.width = w + 'px';
    win.style.height = h + 'px';
    const scale = Math.min(stage.clientWidth / w, stage.clientHeight / h);
    win.style.transform = 'scale(' + scale + ')';
    win.style.left = Math.max(0, (stage.clientWidth - w * scale) / 2) + 'px';
    win.style.top = portrait ? '0px' : Math.max(0, (stage.clientHeight - h * scale) / 2) + 'px';
  }

  function setStatus(text) {
    statusText = text || '';
    if (!noticeTimer) statusLine.textContent = statusText || '\u00a0';
    if (!banner.hidden) banner.textContent = statusText || banner.textContent;
  }

  function panelGone() {
    gone.hidden = false;
    document.body.dataset.connected = '0';
    clearTimeout(retryTimer);
    retryTimer = setTimeout(retry, RETRY_MS);
  }

  function connect() {
    if (ws) { ws.onclose = null; ws.close(); }
    ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws');
    ws.onopen = () => {
      gone.hidden = true;
      document.body.dataset.connected = '1';
      clearTimeout(retryTimer);
    };
    ws.onmessage = ev => {
      let m;
      try { m = JSON.parse(ev.data); } catch (_) { return; }
      if (window.vexScenes) window.vexScenes.message(m, send);  // scenes.js
      if (m.type === 'hello') {
        setStatus(m.status);
        showLink(m.link);
        showRouting(m.routing);
        for (const s of m.sliders) moveSlider(s);
        for (const s of m.selections || []) showSelection(s.page, s.ids);
      } else if (m.type === 'status') {
        setStatus(m.text);
      } else if (m.type === 'slider') {
        moveSlider(m);
      } else if (m.type === 'selection') {
        showSelection(m.page, m.ids);
      } else if (m.type === 'link') {
        showLink(m.look);
      } else if (m.type === 'routing') {
        showRouting(m.text);
      } else if (m.type === 'notice') {
        showNotice(m);
      }
    };
    ws.onclose = panelGone;
  }

  function moveSlider(s) {
    const key = s.page + '/' + s.id;
    const e = sliders.get(key);
    if (e && !held.has(key)) e.value = s.position;
  }

  // Loads the description again (the panel may have restarted), then reconnects; a panel that
  // now wants the access code gets the login page.
  async function retry() {
    clearTimeout(retryTimer);
    try {
      const r = await fetch('/api/pages', { cache: 'no-store', credentials: 'same-origin' });
      if (r.status === 401 || r.status === 403) { location.href = '/login'; return; }
      if (!r.ok) throw new Error('HTTP ' + r.status);
      doc = await r.json();
      build();
      connect();
    } catch (_) {
      panelGone();
    }
  }

  document.getElementById('retry').addEventListener('click', retry);
  addEventListener('resize', () => { fitRouting(); layout(); });
  // The banner and a wrapped routing line take room from the pages: they are scaled again.
  if (window.ResizeObserver) new ResizeObserver(layout).observe(stage);
  addEventListener('orientationchange', layout);
  retry();
})();
