// The panel's pages in the browser, built from the description the panel serves (/api/pages):
// every label, rectangle and image comes from there. Presses and slider positions go to the
// panel over one WebSocket; the panel answers with the status text, the link's look, the routing
// line, the slider positions, the chosen selectors and, for a press of ours that sent nothing,
// a notice.
//
// Two layouts of the same description: the window scaled to the screen (a tablet), and where
// that would make a button smaller than a fingertip (TOUCH_PX), a touch layout: each page as its
// heading groups of text buttons and full-width sliders, the Signal page as a crosspoint.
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
  const positions = new Map();  // "page/id" -> the slider's position as last sent or told
  const HOLD_MS = 1000;       // a guarded button sends after being held this long
  const NOTICE_MS = 4000;     // a notice stays in the status line this long
  const MISSING_MS = 1500;    // the buttons of a group still to choose are framed this long
  const buttons = new Map();  // "page/id" -> button element
  let statusText = '';
  let noticeTimer = 0;
  const TOUCH_PX = 44;        // the smallest target for a finger, CSS px
  let touch = false;          // the touch layout is built
  const selections = new Map();  // page -> the latched ids, as the panel last said
  let routingText = '';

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

  // The scale at which the window would be shown (as layout() does, from the viewport alone, with
  // the bars around it), and whether its buttons would then be too small for a finger.
  function wantsTouch() {
    const portrait = innerHeight > innerWidth;
    const bars = 42 + (portrait ? 52 : 0);
    let w = doc.window.width, h = doc.window.height, smallest = Infinity;
    if (portrait) { w = 0; h = 0; }
    for (const p of doc.pages) {
      if (portrait) { w = Math.max(w, p.width); h = Math.max(h, p.height); }
      for (const b of p.buttons) smallest = Math.min(smallest, b.h);
    }
    if (!w || !h || smallest === Infinity) return false;
    const scale = Math.min(innerWidth / w, (innerHeight - bars) / h);
    return smallest * scale < TOUCH_PX;
  }

  function build() {
    win.replaceChildren();
    tabs.replaceChildren();
    sliders.clear();
    buttons.clear();
    touch = wantsTouch();
    document.body.classList.toggle('touch', touch);
    if (touch) { buildTouch(); return; }
    win.style.transform = '';
    win.style.width = doc.window.width + 'px';
    win.style.height = doc.window.height + 'px';
    win.style.backgroundImage = 'url("' + doc.window.background + '")';
    for (const n of doc.nav) {
      const b = make('button', 'navbtn', win);
      b.type = 'button';
      b.dataset.page = n.page;
      b.setAttribute('aria-label', n.label);
      place(b, n);
      const face = make('img', 'face', b);
      face.src = n.face;
      face.alt = '';
      const alt = make('img', 'alternate', b);
      alt.src = n.alternate;
      alt.alt = '';
      b.addEventListener('click', () => show(n.page));
      addTab(n);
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
    showWanted();
  }

  function showWanted() {
    const wanted = decodeURIComponent(location.hash.slice(1));
    show(doc.pages.some(p => p.name === wanted) ? wanted : (doc.pages[0] || {}).name);
    // Built again for the other layout: the status as the panel last said it.
    setStatus(statusText || doc.status);
    for (const [page, ids] of selections) showSelection(page, ids);
    showRouted();
  }

  function addTab(n) {
    const t = make('button', '', tabs);
    t.type = 'button';
    t.dataset.page = n.page;
    t.textContent = n.label;
    t.addEventListener('click', () => show(n.page));
  }

  // The touch layout: the tabs over the page; each page its heading groups in the tables' order
  // (the Signal page a crosspoint), every target at least TOUCH_PX square.
  function buildTouch() {
    win.style.cssText = '';
    for (const n of doc.nav) addTab(n);
    for (const p of doc.pages) {
      const page = make('section', 'page touch', win);
      page.id = 'page-' + p.name;
      page.dataset.page = p.name;
      page.setAttribute('aria-label', p.title);
      page.hidden = true;
      const modes = p.buttons.filter(b => b.crosspoint === 'mode');
      const outputs = p.buttons.filter(b => b.crosspoint === 'output');
      const inputs = p.buttons.filter(b => b.crosspoint === 'input');
      const crosspoint = outputs.length && inputs.length;
      const groups = new Map();
      for (const b of p.buttons) {
        if (crosspoint && b.crosspoint) continue;
        const g = b.group || '';
        if (!groups.has(g)) groups.set(g, []);
        groups.get(g).push(b);
      }
      if (crosspoint) addCrosspoint(page, p, modes, outputs, inputs);
      // A slider stands at the head of the group of the buttons that step it.
      const placed = new Set();
      let n = 0;
      for (const [g, list] of groups) {
        const box = addGroup(page, p, g, n++);
        for (const s of p.sliders) {
          if (placed.has(s.id) || !list.some(b => b.steps === s.id)) continue;
          placed.add(s.id);
          addTouchSlider(box.parentNode, p, s, box);
        }
        for (const b of list) addTouchButton(box, p, b);
      }
      const rest = p.sliders.filter(s => !placed.has(s.id));
      if (rest.length) {
        const box = addGroup(page, p, '', n++);
        for (const s of rest) addTouchSlider(box.parentNode, p, s, box);
      }
    }
    showWanted();
  }

  // A heading group: its heading as the tables give it, its buttons in a grid.
  function addGroup(page, p, title, n) {
    const group = make('div', 'group', page);
    group.setAttribute('role', 'group');
    if (title) {
      const h = make('h2', '', group);
      h.id = 'g-' + p.name + '-' + n;
      h.textContent = title;
      group.setAttribute('aria-labelledby', h.id);
    } else {
      group.setAttribute('aria-label', p.title);
    }
    return make('div', 'grid', group);
  }

  function addTouchButton(parent, p, b) {
    const e = make('button', 'btn', parent);
    e.type = 'button';
    e.dataset.id = b.id;
    e.title = b.group ? b.group + ': ' + b.label.replace('\n', ' ') : b.label;
    const label = make('span', 'label', e);
    label.textContent = b.label;
    buttons.set(p.name + '/' + b.id, e);
    if (b.selector) {
      e.classList.add('selector');
      e.setAttribute('aria-pressed', 'false');
      make('span', 'ring', e).setAttribute('aria-hidden', 'true');
    }
    if (b.guarded) {
      // Said on the face too: a tap alone does nothing here.
      const hint = make('span', 'hint', e);
      hint.textContent = 'hold 1 s';
      hint.setAttribute('aria-hidden', 'true');
      addHold(e, p, b);
    } else {
      addPress(e, () => [b.id]);
    }
    return e;
  }

  // The Signal page on a narrow screen: how (the mode selectors, a segmented row), then a table
  // with the outputs as columns and the inputs as rows. A cell presses what the window's page is
  // pressed for the same switch: the output selector, then the input button. The headers are
  // those buttons themselves.
  function addCrosspoint(page, p, modes, outputs, inputs) {
    if (modes.length) {
      const seg = addGroup(page, p, modes[0].group, 'mode');
      seg.classList.add('segmented');
      for (const b of modes) addTouchButton(seg, p, b);
    }
    const group = make('div', 'group', page);
    group.setAttribute('role', 'group');
    const h = make('h2', '', group);
    h.id = 'g-' + p.name + '-crosspoint';
    h.textContent = outputs[0].group + ' \u00d7 ' + inputs[0].group;
    group.setAttribute('aria-labelledby', h.id);
    const table = make('table', 'crosspoint', group);
    table.setAttribute('aria-labelledby', h.id);
    // Columns in the order the window shows them, left to right.
    const columns = [...outputs].sort((a, b) => a.x - b.x);
    const head = make('tr', '', make('thead', '', table));
    const corner = make('td', '', head);
    corner.setAttribute('aria-hidden', 'true');
    for (const o of columns) {
      const th = make('th', '', head);
      th.scope = 'col';
      addTouchButton(th, p, o);
    }
    const body = make('tbody', '', table);
    for (const i of inputs) {
      const tr = make('tr', '', body);
      const th = make('th', '', tr);
      th.scope = 'row';
      addTouchButton(th, p, i);
      for (const o of columns) {
        const td = make('td', '', tr);
        const c = make('button', 'cell', td);
        c.type = 'button';
        c.dataset.input = i.id;
        c.dataset.output = o.id;
        c.setAttribute('aria-label', i.label.replace('\n', ' ') + ' to ' + o.label);
        c.setAttribute('aria-pressed', 'false');
        addPress(c, () => [o.id, i.id]);
      }
    }
  }

  function addTouchSlider(parent, p, s, before) {
    const row = make('div', 'sliderrow');
    parent.insertBefore(row, before);
    const id = 's-' + p.name + '-' + s.id;
    const name = make('label', '', row);
    name.htmlFor = id;
    name.textContent = s.meaning;
    const out = make('output', '', row);
    out.htmlFor = id;
    const e = makeRange(row, s);
    e.id = id;
    const shown = () => { out.textContent = String(Number(e.value) + (s.valueOffset || 0)); };
    e.shown = shown;
    wireSlider(e, p, s);
    shown();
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
    addPress(e, () => [b.id]);
  }

  // As in the window, the press acts when the finger or the button goes down, or the key (Space
  // or Enter, once per key press: a held key repeats nothing). `ids` are the buttons of the page
  // pressed, in order.
  function addPress(e, ids) {
    const page = () => e.closest('.page').dataset.page;
    const press = () => {
      for (const id of ids()) send({ type: 'press', page: page(), id: id });
    };
    e.addEventListener('pointerdown', ev => {
      if (ev.pointerType === 'mouse' && ev.button !== 0) return;
      ev.preventDefault();
      e.classList.add('down');
      try { e.setPointerCapture(ev.pointerId); } catch (_) { /* synthetic pointer */ }
      press();
    });
    const up = () => e.classList.remove('down');
    e.addEventListener('pointerup', up);
    e.addEventListener('pointercancel', up);
    e.addEventListener('lostpointercapture', up);
    e.addEventListener('contextmenu', ev => ev.preventDefault());
    e.addEventListener('keydown', ev => {
      if (!isPressKey(ev)) return;
      ev.preventDefault();
      if (ev.repeat) return;
      e.classList.add('down');
      press();
    });
    e.addEventListener('keyup', ev => { if (isPressKey(ev)) { ev.preventDefault(); up(); } });
    e.addEventListener('blur', up);
  }

  function isPressKey(ev) {
    return ev.key === ' ' || ev.key === 'Enter';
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
    selections.set(page, ids);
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
    routingText = text || '';
    routing.textContent = text || '\u00a0';
    fitRouting();
    showRouted();
  }

  // The crosspoint marks, in each column, the input the routing line names for that output:
  // "sent: MAIN DVI (audiovisual) · PREVIEW - · ...", with the labels of the description.
  function showRouted() {
    for (const p of doc ? doc.pages : []) {
      const outputs = p.buttons.filter(b => b.crosspoint === 'output');
      const inputs = p.buttons.filter(b => b.crosspoint === 'input')
                       .sort((a, b) => b.label.length - a.label.length);
      const routed = new Map();
      for (const part of routingText.replace(/^[^:]*:\s*/, '').split(' \u00b7 ')) {
        const o = outputs.find(b => part.startsWith(b.label + ' '));
        if (!o) continue;
        const rest = part.slice(o.label.length + 1);
        const i = inputs.find(b => rest === b.label || rest.startsWith(b.label + ' ('));
        if (i) routed.set(o.id, i.id);
      }
      for (const c of win.querySelectorAll('#page-' + CSS.escape(p.name) + ' .cell')) {
        const on = routed.get(Number(c.dataset.output)) === Number(c.dataset.input);
        c.classList.toggle('routed', on);
        c.setAttribute('aria-pressed', on ? 'true' : 'false');
      }
    }
  }
  function fitRouting() {
    if (touch) { routing.classList.add('wrap'); return; }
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
    const start = () => {
      stop();
      e.classList.add('down', 'holding');
      timer = setTimeout(() => {
        timer = 0;
        e.classList.replace('holding', 'sent');
        send({ type: 'press', page: p.name, id: b.id });
      }, HOLD_MS);
    };
    e.addEventListener('pointerdown', ev => {
      if (ev.pointerType === 'mouse' && ev.button !== 0) return;
      ev.preventDefault();
      start();
      try { e.setPointerCapture(ev.pointerId); } catch (_) { /* synthetic pointer */ }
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
    // The keyboard holds it the same way: Space or Enter held down for HOLD_MS.
    e.addEventListener('keydown', ev => {
      if (!isPressKey(ev)) return;
      ev.preventDefault();
      if (ev.repeat || timer) return;
      start();
    });
    e.addEventListener('keyup', ev => { if (isPressKey(ev)) { ev.preventDefault(); stop(); } });
    e.addEventListener('blur', stop);
  }

  // A range input at the slider's range and position, both layouts' own.
  function makeRange(parent, s) {
    const e = make('input', 'slider', parent);
    e.type = 'range';
    e.min = s.min;
    e.max = s.max;
    e.step = 1;
    e.value = s.position;
    e.dataset.id = s.id;
    return e;
  }

  function addSlider(page, p, s) {
    const e = makeRange(page, s);
    e.setAttribute('aria-label', s.meaning);
    // Taller than the channel, centred on it, for a finger.
    const extra = 10;
    place(e, { x: s.x, y: s.y - extra, w: s.w, h: s.h + 2 * extra });
    e.style.setProperty('--track-h', s.h + 'px');
    e.style.setProperty('--channel', 'url("' + s.channel + '")');
    e.style.setProperty('--thumb', 'url("' + s.thumb + '")');
    e.style.setProperty('--thumb-w', s.thumbWidth + 'px');
    e.style.setProperty('--thumb-h', s.thumbHeight + 'px');
    wireSlider(e, p, s);
  }

  function wireSlider(e, p, s) {
    const key = p.name + '/' + s.id;
    sliders.set(key, e);
    // Built again (the screen turned across the line): where the slider is now, not at load.
    if (positions.has(key)) e.value = positions.get(key);
    const value = () => {
      positions.set(key, Number(e.value));
      send({ type: 'slider', page: p.name, id: s.id, position: Number(e.value) });
    };
    // Each change while moving, and once more when it ends, as the window's slider reports.
    e.addEventListener('input', value);
    e.addEventListener('change', value);
    if (e.shown) e.addEventListener('input', e.shown);
    e.addEventListener('pointerdown', () => held.add(key));
    const release = () => held.delete(key);
    e.addEventListener('pointerup', release);
    e.addEventListener('pointercancel', release);
  }

  function show(name) {
    if (!name) return;
    current = name;
    for (const page of win.querySelectorAll('.page')) page.hidden = page.dataset.page !== name;
    for (const b of document.querySelectorAll('.navbtn, #tabs button')) {
      if (b.dataset.page === name) b.setAttribute('aria-current', 'page');
      else b.removeAttribute('aria-current');
    }
    if (location.hash.slice(1) !== name) history.replaceState(null, '', '#' + name);
    layout();
  }

  function layout() {
    if (!doc) return;
    const portrait = innerHeight > innerWidth;
    document.body.classList.toggle('portrait', portrait);
    // Turned or resized across the line: the other layout, built from the same description.
    if (wantsTouch() !== touch) { build(); return; }
    if (touch) return;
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
    if (!held.has(key)) positions.set(key, s.position);
    const e = sliders.get(key);
    if (e && !held.has(key)) {
      e.value = s.position;
      if (e.shown) e.shown();
    }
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
      positions.clear();
      statusText = '';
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
