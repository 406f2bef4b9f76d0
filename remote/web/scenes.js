// The scene buttons over the pages: one per scene the panel offers (its hello and every "scenes"
// message). A press asks the panel to recall that scene by name; the panel sends it through the
// window's own recall, and the routing line shows what went out. app.js hands every message over.
'use strict';
(function () {
  const row = document.getElementById('scenes');
  let send = null;

  function show(names) {
    row.replaceChildren();
    row.hidden = names.length === 0;
    for (const name of names) {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'scene';
      b.dataset.name = name;
      b.textContent = name;
      b.title = 'Recall scene ' + name;
      b.addEventListener('click', () => {
        if (send) send({ type: 'recall', name: name });
      });
      row.appendChild(b);
    }
  }

  window.vexScenes = {
    message(m, sendMessage) {
      send = sendMessage;
      if (m.type === 'hello') show(Array.isArray(m.scenes) ? m.scenes : []);
      else if (m.type === 'scenes') show(Array.isArray(m.names) ? m.names : []);
    },
  };
})();
