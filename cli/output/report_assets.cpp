#include "cli/output/report_assets.h"

// Colour always goes with words: each state's cell says it, each bar is labelled.
const char kReportStyle[] = R"css(
:root { color-scheme: light; }
body { margin: 1.5em; font: 14px/1.4 system-ui, "Segoe UI", sans-serif; color: #1b1b1b; background: #fff; }
h1 { font-size: 1.6em; margin: 0 0 .3em; }
h2 { font-size: 1.2em; margin: 1.4em 0 .4em; }
.summary { font-size: 1.05em; }
.left-out, .legend { margin: .3em 0; padding-left: 1.2em; }
.legend { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: .3em 1.2em; }
svg.chart { display: block; max-width: 100%; height: auto; }
svg text { font: 12px system-ui, "Segoe UI", sans-serif; fill: #1b1b1b; }
svg text.label { text-anchor: end; }
.k0 { fill: #c0392b; } .k1 { fill: #d35400; } .k2 { fill: #8e44ad; } .k3 { fill: #2c3e50; }
.k4 { fill: #e67e22; } .k5 { fill: #16a085; } .k6 { fill: #7f8c8d; } .k7 { fill: #b03a7a; }
.k8 { fill: #2471a3; } .k9 { fill: #9a7d0a; } .k10 { fill: #5d6d7e; } .k11 { fill: #1e8449; }
.tools { display: flex; flex-wrap: wrap; gap: .6em 1.4em; align-items: center; margin: .4em 0 .6em; }
.tools[hidden], .scroll[hidden] { display: none; }
.tools input[type=search] { width: 22em; font: inherit; padding: .15em .3em; }
.pager button { font: inherit; }
.scroll { overflow: auto; max-height: 80vh; border: 1px solid #ccc; }
table.matrix { border-collapse: separate; border-spacing: 0; font-size: 12px; }
.matrix th, .matrix td { border-right: 1px solid #ddd; border-bottom: 1px solid #ddd; padding: 2px 5px; white-space: nowrap; text-align: left; }
.matrix thead th { position: sticky; top: 0; background: #f2f2f2; z-index: 2; vertical-align: bottom; }
.matrix thead th.machine { writing-mode: vertical-rl; transform: rotate(180deg); max-height: 14em; overflow: hidden; text-overflow: ellipsis; }
.matrix tbody th { position: sticky; left: 0; background: #fff; z-index: 1; font-weight: normal; max-width: 22em; overflow: hidden; text-overflow: ellipsis; }
.matrix td { white-space: normal; min-width: 3em; max-width: 11em; }
.matrix td.clsid { font-family: ui-monospace, Consolas, monospace; white-space: nowrap; max-width: none; }
.matrix td.count { text-align: right; }
.matrix tr.differs th.name { border-left: 4px solid #6c3fc4; }
.mark, .flag { font-size: 11px; padding: 0 .3em; border-radius: 3px; white-space: nowrap; }
.mark { background: #ece4fb; color: #3f2380; }
.flag { background: #fde8c4; color: #6b4200; font-weight: 600; }
.s-ok { background: #dff3df; color: #14521a; }
.s-unchecked { background: #eef0f3; color: #333; }
.s-problem { background: #f9d6d5; color: #7a1010; font-weight: 600; }
.s-scriptable { background: #fde8c4; color: #6b4200; font-weight: 600; }
.s-absent { background: #fff; color: #777; font-style: italic; }
.s-other { background: #fafafa; color: #999; }
button.sort { all: unset; cursor: pointer; }
button.sort:focus-visible { outline: 2px solid #2471a3; }
th[aria-sort=ascending] button.sort::after { content: " \25B2"; }
th[aria-sort=descending] button.sort::after { content: " \25BC"; }
details { margin: .15em 0; }
details ul { margin: .2em 0 .5em; }
.file { color: #555; font-size: .9em; }
@media print {
  body { margin: 0; font-size: 11px; }
  .tools { display: none; }
  .scroll { overflow: visible; max-height: none; border: 0; }
  .matrix thead { display: table-header-group; }
  .matrix tr { break-inside: avoid; }
  .matrix thead th, .matrix tbody th { position: static; }
  * { print-color-adjust: exact; -webkit-print-color-adjust: exact; }
}
)css";

// Draws the matrix from the page's data a page of rows at a time, with textContent only.
const char kReportScript[] = R"js(
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('report-data').textContent);
  var machines = data.machines, states = data.states, controls = data.controls;
  var rowsPerPage = 100;
  var table = document.getElementById('matrix');
  var filter = document.getElementById('filter');
  var onlyProblems = document.getElementById('only-problems');
  var pageText = document.getElementById('page-text');
  var previous = document.getElementById('previous'), next = document.getElementById('next');
  var order = controls.map(function (c, i) { return i; });
  var shown = order, page = 0, sortKey = null, sortDirection = 1;
  var searchTexts = [];
  var rank = { problem: 0, scriptable: 1, unchecked: 2, ok: 3 };

  function element(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function stateText(s) { return s === -1 ? 'not there' : s === -2 ? 'other view' : states[s].text; }
  function stateClass(s) { return s === -1 ? 's-absent' : s === -2 ? 's-other' : 's-' + states[s].kind; }
  function stateRank(s) { return s === -1 ? 4 : s === -2 ? 5 : rank[states[s].kind]; }
  function hasProblem(c) { return c.problems > 0 || c.scriptable; }
  function searchText(i) {
    if (searchTexts[i] === undefined) {
      var c = controls[i], parts = [c.name, c.clsid, c.view + '-bit'], seen = {};
      c.cells.forEach(function (s) { if (!seen[s]) { seen[s] = true; parts.push(stateText(s)); } });
      if (c.differs) parts.push('differs');
      searchTexts[i] = parts.join('\n').toLowerCase();
    }
    return searchTexts[i];
  }

  function row(c) {
    var tr = element('tr', c.differs ? 'differs' : '');
    tr.dataset.clsid = c.clsid;
    tr.dataset.view = String(c.view);
    var name = element('th', 'name', c.name);
    name.scope = 'row';
    name.title = c.name;
    if (c.differs) { name.appendChild(document.createTextNode(' ')); name.appendChild(element('span', 'mark', 'differs')); }
    if (c.scriptable) {
      name.appendChild(document.createTextNode(' '));
      name.appendChild(element('span', 'flag', 'safe for scripting without a kill bit'));
    }
    tr.appendChild(name);
    tr.appendChild(element('td', 'clsid', c.clsid));
    tr.appendChild(element('td', '', c.view + '-bit'));
    tr.appendChild(element('td', 'count', String(c.problems)));
    for (var m = 0; m < c.cells.length; ++m) {
      var td = element('td', stateClass(c.cells[m]), stateText(c.cells[m]));
      td.dataset.machine = String(m);
      tr.appendChild(td);
    }
    return tr;
  }

  function draw(all) {
    var pages = Math.max(1, Math.ceil(shown.length / rowsPerPage));
    page = Math.min(page, pages - 1);
    var from = all ? 0 : page * rowsPerPage, to = all ? shown.length : Math.min(shown.length, from + rowsPerPage);
    var body = document.createElement('tbody');
    for (var k = from; k < to; ++k) body.appendChild(row(controls[shown[k]]));
    table.replaceChild(body, table.tBodies[0]);
    pageText.textContent = shown.length === 0 ? 'no control matches' :
      'controls ' + (from + 1) + '\u2013' + to + ' of ' + shown.length +
      (shown.length < controls.length ? ' (of ' + controls.length + ')' : '');
    previous.disabled = all || page === 0;
    next.disabled = all || page >= pages - 1;
  }

  function apply() {
    var words = filter.value.trim().toLowerCase(), only = onlyProblems.checked;
    shown = order.filter(function (i) {
      if (only && !hasProblem(controls[i])) return false;
      return words === '' || searchText(i).indexOf(words) >= 0;
    });
    draw(false);
  }

  function keyOf(key) {
    if (key === 'name') return function (c) { return (c.name || '').toLowerCase(); };
    if (key === 'clsid') return function (c) { return c.clsid.toUpperCase(); };
    if (key === 'view') return function (c) { return c.view; };
    if (key === 'problems') return function (c) { return -c.problems; };
    return function (c) { var s = c.cells[key]; return stateRank(s) + ' ' + stateText(s); };
  }

  function sortBy(key, header) {
    sortDirection = sortKey === key ? -sortDirection : 1;
    sortKey = key;
    var of = keyOf(key), keys = controls.map(of);
    order = controls.map(function (c, i) { return i; });
    order.sort(function (a, b) {
      var x = keys[a], y = keys[b];
      return (x < y ? -1 : x > y ? 1 : 0) * sortDirection || a - b;
    });
    Array.prototype.forEach.call(table.tHead.rows[0].cells, function (th) { th.setAttribute('aria-sort', 'none'); });
    header.setAttribute('aria-sort', sortDirection > 0 ? 'ascending' : 'descending');
    apply();
  }

  var keys = ['name', 'clsid', 'view', 'problems'];
  Array.prototype.forEach.call(table.tHead.rows[0].cells, function (th, i) {
    var key = i < keys.length ? keys[i] : i - keys.length;
    var button = element('button', 'sort', th.textContent);
    button.type = 'button';
    if (i >= keys.length) {
      var m = machines[key];
      th.title = m.name + ' (' + m.view + '-bit), ' + m.file + (m.collected ? ', collected ' + m.collected : '');
    }
    th.textContent = '';
    th.setAttribute('aria-sort', 'none');
    th.appendChild(button);
    button.addEventListener('click', function () { sortBy(key, th); });
  });

  filter.addEventListener('input', function () { page = 0; apply(); });
  onlyProblems.addEventListener('change', function () { page = 0; apply(); });
  previous.addEventListener('click', function () { --page; draw(false); });
  next.addEventListener('click', function () { ++page; draw(false); });
  var opened = [];
  window.addEventListener('beforeprint', function () {
    draw(true);
    opened = Array.prototype.filter.call(document.querySelectorAll('details'), function (d) { return !d.open; });
    opened.forEach(function (d) { d.open = true; });
  });
  window.addEventListener('afterprint', function () {
    opened.forEach(function (d) { d.open = false; });
    draw(false);
  });

  document.getElementById('tools').hidden = false;
  document.getElementById('matrix-scroll').hidden = false;
  apply();
  document.body.dataset.drawn = 'true';
})();
)js";
