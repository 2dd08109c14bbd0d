// The page of `fastatus serve`: the usage-status tree, kept through the
// service's own /api/ calls. Data reaches the page only through
// textContent, never as markup, so a stored name cannot become script; the
// token lives in sessionStorage, so it leaves with the tab.
import {
  state, TOP, COLUMNS, changed, onChange, canonicalRow, compareCodes, forgetRows,
  isWithin, selectedRow, setFilter,
} from './state.js';
import {
  text, preferredLanguage, rememberLanguage, columnLabel, statusLabel, valueText,
} from './texts.js';
import {
  ComponentError, statuses, hasToken, useToken, keepToken, forgetToken, onTokenRefused,
} from './api.js';
import { showMessage, showNotice, clearMessages } from './messages.js';
import { loadTree, renderTree, itemOf, visibleItems, focusItem, reveal, wireTree } from './tree.js';
import {
  openDialog, dialogError, runInDialog, afterWrite, openAddDialog, openEditDialog,
  openDeleteDialog, wireDialogs,
} from './dialogs.js';

// Beyond this, a target list asks for more letters rather than building
// thousands of rows no one reads.
const MAX_TARGETS = 200;

const $ = (id) => document.getElementById(id);

// ------------------------------------------------------------------ screen

// What the screen shows of the parts drawn only when they change: the texts
// and the detail for a new language or another row, the count of statuses
// found for a new filter, so that a screen reader hears each once.
const drawn = { language: null, row: undefined, filter: undefined };

// The one way from the state to the screen; changed() calls it.
function render() {
  $('sign-in').hidden = state.signedIn;
  $('workspace').hidden = !state.signedIn;
  $('sign-out').hidden = !state.signedIn;
  const languageChanged = drawn.language !== state.language;
  if (languageChanged) renderLanguage();
  renderTree();
  if (languageChanged || drawn.filter !== state.filter) renderFilterResult();
  const row = selectedRow() ?? null;
  if (languageChanged || drawn.row !== row) renderDetail(row);
  Object.assign(drawn, { language: state.language, row, filter: state.filter });
}

function renderLanguage() {
  document.documentElement.lang = state.language;
  $('language').value = state.language;
  document.title = text('title');
  for (const element of document.querySelectorAll('[data-text]')) {
    element.textContent = text(element.dataset.text);
  }
}

function renderFilterResult() {
  const filter = state.filter;
  const result = $('filter-result');
  if (!filter) {
    result.textContent = '';
  } else if (filter.total === 0) {
    result.textContent = text('filterNone');
  } else if (filter.total > filter.matches.size) {
    result.textContent = text('filterCapped', { n: filter.total, shown: filter.matches.size });
  } else {
    result.textContent = text('filterCount', { n: filter.total });
  }
}

function renderDetail(row) {
  $('detail-empty').hidden = row !== null;
  $('detail').hidden = !row;
  $('actions').hidden = !row;
  const entries = [];
  // The known columns in their order, then any the service adds.
  const columns = row ? [...COLUMNS.filter((column) => column in row),
    ...Object.keys(row).filter((key) => !COLUMNS.includes(key))] : [];
  for (const column of columns) {
    const term = document.createElement('dt');
    term.append(columnLabel(column));
    const name = document.createElement('span');
    name.className = 'column';
    name.textContent = column;
    term.append(name);
    const value = document.createElement('dd');
    value.dataset.column = column;
    value.textContent = valueText(column, row[column]);
    entries.push(term, value);
  }
  $('detail').replaceChildren(...entries);
}

function applyFilter() {
  setFilter($('filter').value);
  changed();
}


// -------------------------------------------------- change a code, move

// What the code dialog is doing: the status, the mode, the target chosen,
// and the code whose preview is on screen (only that code can be confirmed).
const codeChange = { id: null, mode: 'code', targetId: null, previewed: null, active: -1 };

function openCodeDialog(mode, targetId = null) {
  const row = selectedRow();
  if (!row) return;
  Object.assign(codeChange, { id: row.FID, mode, targetId: null, previewed: null, active: -1 });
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

// ------------------------------------------------------ sign in and out

async function signIn(event) {
  event.preventDefault();
  const token = $('token').value.trim();
  if (!token) {
    showMessage(text('tokenMissing'));
    $('token').focus();
    return;
  }
  useToken(token);
  await start();
}

async function start() {
  clearMessages();
  // The field is emptied either way: a refused token is typed afresh
  // rather than kept in the page.
  $('token').value = '';
  try {
    await loadTree();
  } catch (error) {
    if (!(error instanceof ComponentError)) throw error;
    showMessage(error.message);
    $('token').focus();
    return;
  }
  keepToken();
  state.signedIn = true;
  changed();
  showNotice(text('loaded', { n: state.rows.size }));
  const first = state.selectedId !== null ? itemOf(state.selectedId) : visibleItems()[0];
  if (first) first.focus(); else $('add-top').focus();
}

function signOut(reason) {
  forgetToken();
  forgetRows();
  state.signedIn = false;
  $('filter').value = '';
  for (const dialog of document.querySelectorAll('dialog[open]')) dialog.close();
  changed();
  if (reason) showMessage(reason); else showNotice(text('signedOut'));
  $('token').focus();
}

// ------------------------------------------------------------------ wiring

function debounce(work, delay) {
  let timer = null;
  return () => {
    clearTimeout(timer);
    timer = setTimeout(work, delay);
  };
}

function wire() {
  wireDialogs();
  $('language').addEventListener('change', () => {
    state.language = $('language').value;
    rememberLanguage(state.language);
    clearMessages();
    changed();
  });
  $('sign-in-form').addEventListener('submit', signIn);
  $('sign-out').addEventListener('click', () => signOut());
  $('filter').addEventListener('input', debounce(applyFilter, 150));
  $('filter').addEventListener('keydown', (event) => {
    // Down from the filter goes to the first status found, for the text as
    // typed even when the pause that applies it has not passed yet.
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      if ((state.filter?.text ?? '') !== $('filter').value) applyFilter();
      const first = state.filter ? [...state.filter.matches][0] : null;
      if (first !== null && first !== undefined) reveal(first); else focusItem(visibleItems()[0]);
    }
  });
  wireTree({
    edit: openEditDialog,
    remove: openDeleteDialog,
    move: (targetId = null) => openCodeDialog('move', targetId),
  });
  $('add-top').addEventListener('click', () => openAddDialog(null));
  $('add-child').addEventListener('click', () => openAddDialog(selectedRow()));
  $('edit').addEventListener('click', openEditDialog);
  $('change-code').addEventListener('click', () => openCodeDialog('code'));
  $('move').addEventListener('click', () => openCodeDialog('move'));
  $('delete').addEventListener('click', openDeleteDialog);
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

onChange(render);
onTokenRefused(signOut);
wire();
state.language = preferredLanguage();
render();
if (hasToken()) start(); else $('token').focus();
