// Changing a status's code, and moving it under another parent, which is
// a change of code too: nothing is written before the service's preview of
// every row the change touches has been shown and confirmed.
import { state, TOP, canonicalRow, compareCodes, isWithin, selectedRow } from './state.js';
import { text, columnLabel, statusLabel, valueText } from './texts.js';
import { statuses } from './api.js';
import { openDialog, dialogError, runInDialog, afterWrite } from './dialogs.js';

// Beyond this, a target list asks for more letters rather than building
// thousands of rows no one reads.
const MAX_TARGETS = 200;

const $ = (id) => document.getElementById(id);

// What the code dialog is doing: the status, the target chosen, the code
// whose preview is on screen (only that code can be confirmed), and the
// target option the arrow keys are on.
const codeChange = { id: null, targetId: null, previewed: null, active: -1 };

export function openCodeDialog(mode, targetId = null) {
  const row = selectedRow();
  if (!row) return;
  Object.assign(codeChange, { id: row.FID, targetId: null, previewed: null, active: -1 });
  const dialog = $('code-dialog');
  $('code-title').textContent = text(mode === 'move' ? 'moveTitle' : 'codeTitle');
  $('code-status').textContent = text('statusLine', { status: statusLabel(row) });
  $('target-picker').hidden = mode !== 'move';
  $('new-code').value = row.FNumber;
  $('target-search').value = '';
  clearPreview();
  openDialog(dialog);
  if (mode === 'move') {
    renderTargets();
    if (targetId !== null) chooseTarget(targetId);
    else $('target-search').focus();
  } else {
    $('new-code').focus();
    $('new-code').select();
  }
}

function clearPreview() {
  $('preview').replaceChildren();
  codeChange.previewed = null;
  $('confirm-code').disabled = true;
}

// The targets a move offers: the top level, then every status matching the
// search (a status inside the moved one is listed but refused when chosen,
// so that the refusal is explained rather than the row missing).
function targetCandidates() {
  const needle = $('target-search').value.trim().toLowerCase();
  const all = [];
  for (const [id, searchText] of state.searchText) {
    if (id !== codeChange.id && (!needle || searchText.includes(needle))) all.push(id);
  }
  all.sort(compareCodes);
  const ids = all.slice(0, MAX_TARGETS);
  return { ids: needle ? ids : [TOP, ...ids], more: all.length - ids.length };
}

function renderTargets() {
  const { ids, more } = targetCandidates();
  const list = $('target-list');
  const options = ids.map((id, index) => {
    const option = document.createElement('li');
    option.id = `target-${id}`;
    option.dataset.id = String(id);
    option.setAttribute('role', 'option');
    option.setAttribute('aria-selected', String(id === codeChange.targetId));
    option.textContent = id === TOP ? text('topLevel') : statusLabel(state.rows.get(id));
    if (index === codeChange.active) option.classList.add('active');
    return option;
  });
  if (options.length === 0) {
    const none = document.createElement('li');
    none.className = 'hint';
    none.textContent = text('noTargets');
    options.push(none);
  }
  list.replaceChildren(...options);
  $('target-more').hidden = more <= 0;
  $('target-more').textContent = text('moreTargets', { n: more });
  updateActiveOption();
}

function targetOf(option) {
  return option.dataset.id === TOP ? TOP : Number(option.dataset.id);
}

function targetOptions() {
  return [...$('target-list').querySelectorAll('[role="option"]')];
}

function updateActiveOption() {
  const options = targetOptions();
  options.forEach((option, index) => {
    option.classList.toggle('active', index === codeChange.active);
  });
  const active = options[codeChange.active];
  if (active) {
    $('target-search').setAttribute('aria-activedescendant', active.id);
    active.scrollIntoView({ block: 'nearest' });
  } else {
    $('target-search').removeAttribute('aria-activedescendant');
  }
}

function onTargetKey(event) {
  const options = targetOptions();
  if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
    event.preventDefault();
    const step = event.key === 'ArrowDown' ? 1 : -1;
    codeChange.active = Math.max(0, Math.min(options.length - 1, codeChange.active + step));
    updateActiveOption();
  } else if (event.key === 'Enter' && options[codeChange.active]) {
    event.preventDefault();
    chooseTarget(targetOf(options[codeChange.active]));
  }
}

function onTargetSearch() {
  codeChange.active = -1;
  renderTargets();
}

// Proposes the new code under the target and previews it at once, unless
// the target lies inside the status itself: that is refused here, before
// anything is sent.
function chooseTarget(targetId) {
  const dialog = $('code-dialog');
  const row = state.rows.get(codeChange.id);
  codeChange.targetId = targetId;
  renderTargets();
  clearPreview();
  if (targetId !== TOP && isWithin(targetId, codeChange.id)) {
    dialogError(dialog, text('insideOwnSubtree'));
    return;
  }
  dialogError(dialog, '');
  const shortCode = row.FShortNumber ?? String(row.FNumber).split('.').pop();
  $('new-code').value =
    targetId === TOP ? shortCode : `${state.rows.get(targetId).FNumber}.${shortCode}`;
  requestPreview();
}

function insideOwnSubtree(code) {
  const own = String(state.rows.get(codeChange.id).FNumber);
  return code.startsWith(`${own}.`);
}

function requestPreview() {
  const dialog = $('code-dialog');
  const code = $('new-code').value.trim();
  clearPreview();
  if (insideOwnSubtree(code)) {
    dialogError(dialog, text('insideOwnSubtree'));
    return;
  }
  dialogError(dialog, '');
  runInDialog(dialog, async () => {
    const answer = await statuses.preview(codeChange.id, { FNumber: code });
    renderPreview(answer.changes ?? [], code);
  });
}

function renderPreview(changes, code) {
  const box = $('preview');
  if (changes.length === 0) {
    const none = document.createElement('p');
    none.textContent = text('previewNothing');
    box.replaceChildren(none);
    return;
  }
  const table = document.createElement('table');
  table.id = 'preview-table';
  const caption = table.createCaption();
  caption.textContent = text('previewCaption', { n: changes.length });
  const head = table.createTHead().insertRow();
  for (const key of ['thStatus', 'thColumn', 'thBefore', 'thAfter']) {
    const cell = document.createElement('th');
    cell.scope = 'col';
    cell.textContent = text(key);
    head.append(cell);
  }
  const body = table.createTBody();
  for (const change of changes) {
    const id = change.FID ?? change.fid;
    const before = canonicalRow(change.before ?? {});
    const after = canonicalRow(change.after ?? {});
    const columns = Object.keys(after);
    const known = state.rows.get(id);
    columns.forEach((column, index) => {
      const line = body.insertRow();
      line.dataset.id = String(id);
      line.dataset.column = column;
      if (index === 0) {
        const name = document.createElement('th');
        name.scope = 'rowgroup';
        name.rowSpan = columns.length;
        name.textContent = known ? statusLabel(known) : `FID ${id}`;
        line.append(name);
      }
      const label = line.insertCell();
      label.textContent = columnLabel(column);
      for (const [side, values] of [['before', before], ['after', after]]) {
        const cell = line.insertCell();
        cell.className = side;
        cell.dataset.value = JSON.stringify(values[column] ?? null);
        cell.textContent = valueText(column, values[column]);
      }
    });
  }
  box.replaceChildren(table);
  codeChange.previewed = code;
  $('confirm-code').disabled = false;
}

function onNewCodeInput() {
  if (codeChange.previewed !== null && $('new-code').value.trim() !== codeChange.previewed) {
    clearPreview();
    dialogError($('code-dialog'), text('previewStale'));
  }
}

function confirmCodeChange() {
  const dialog = $('code-dialog');
  const code = codeChange.previewed;
  if (code === null) return;
  runInDialog(dialog, async () => {
    await statuses.change(codeChange.id, { FNumber: code });
    await afterWrite(dialog, text('codeChanged', { code }), codeChange.id);
  });
}

export function wireCodeChange() {
  $('code-form').addEventListener('submit', (event) => {
    event.preventDefault();
    requestPreview();
  });
  $('confirm-code').addEventListener('click', confirmCodeChange);
  $('new-code').addEventListener('input', onNewCodeInput);
  $('target-search').addEventListener('input', onTargetSearch);
  $('target-search').addEventListener('keydown', onTargetKey);
  $('target-list').addEventListener('click', (event) => {
    const option = event.target.closest('[role="option"]');
    if (option) chooseTarget(targetOf(option));
  });
}
