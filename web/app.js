// The page of `fastatus serve`: the usage-status tree, kept through the
// service's own /api/ calls. Data reaches the page only through
// textContent, never as markup, so a stored name cannot become script; the
// token lives in sessionStorage, so it leaves with the tab.
import {
  state, TOP, COLUMNS, canonicalRow, compareCodes, keepRows, parentOf, ancestorsOf, isWithin,
  childrenOf, selectedRow, computeFilter, visibleChildren,
} from './state.js';
import {
  text, preferredLanguage, rememberLanguage, columnLabel, statusLabel, valueText,
} from './texts.js';
import {
  ComponentError, statuses, hasToken, useToken, keepToken, forgetToken, onTokenRefused,
} from './api.js';
import { showMessage, showNotice, clearMessages } from './messages.js';

// Beyond this, a target list asks for more letters rather than building
// thousands of rows no one reads.
const MAX_TARGETS = 200;

const $ = (id) => document.getElementById(id);

// ---------------------------------------------------------------- texts

function applyLanguage() {
  document.documentElement.lang = state.language;
  $('language').value = state.language;
  document.title = text('title');
  for (const element of document.querySelectorAll('[data-text]')) {
    element.textContent = text(element.dataset.text);
  }
  if (state.rows.size > 0) {
    renderFilterResult();
    renderDetail();
  }
}

// ------------------------------------------------------------- messages

function dialogError(dialog, message) {
  dialog.querySelector('.dialog-error').textContent = message;
}

// ------------------------------------------------------------------ api

// Reads the whole table again: after a write, what another user changed
// meanwhile shows as well.
async function loadTree() {
  $('tree').setAttribute('aria-busy', 'true');
  let list;
  try {
    list = await statuses.list();
  } finally {
    $('tree').setAttribute('aria-busy', 'false');
  }
  keepRows(list);
  if (state.selectedId !== null && !state.rows.has(state.selectedId)) state.selectedId = null;
  for (const id of [...state.expanded]) {
    if (!state.rows.has(id)) state.expanded.delete(id);
  }
  if (state.filter) computeFilter(state.filter.text);
  renderTree();
  renderDetail();
}

// ---------------------------------------------------------------- filter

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

function applyFilter() {
  computeFilter($('filter').value);
  renderFilterResult();
  renderTree();
}

// ------------------------------------------------------------------ tree

function nodeId(id) {
  return `status-${id}`;
}

function itemOf(id) {
  return document.getElementById(nodeId(id));
}

function appendText(parent, className, value, highlight) {
  const span = document.createElement('span');
  span.className = className;
  const at = highlight ? value.toLowerCase().indexOf(highlight) : -1;
  if (at < 0) {
    span.textContent = value;
  } else {
    const mark = document.createElement('mark');
    mark.textContent = value.slice(at, at + highlight.length);
    span.append(value.slice(0, at), mark, value.slice(at + highlight.length));
  }
  parent.append(span);
}

function buildItem(id, level, position, count) {
  const row = state.rows.get(id);
  const kids = childrenOf(id);
  const item = document.createElement('li');
  item.id = nodeId(id);
  item.dataset.id = String(id);
  item.setAttribute('role', 'treeitem');
  item.setAttribute('aria-level', String(level));
  item.setAttribute('aria-setsize', String(count));
  item.setAttribute('aria-posinset', String(position));
  item.setAttribute('aria-selected', String(id === state.selectedId));
  item.tabIndex = -1;
  item.draggable = true;
  item.className = kids.length > 0 ? 'branch' : 'leaf';

  const line = document.createElement('div');
  line.className = 'row';
  // The item's name is its own line, not the branch beneath it.
  line.id = `${item.id}-label`;
  item.setAttribute('aria-labelledby', line.id);
  const toggle = document.createElement('span');
  toggle.className = 'toggle';
  toggle.setAttribute('aria-hidden', 'true');
  line.append(toggle);
  const highlight = state.filter && state.filter.matches.has(id) ? state.filter.needle : null;
  appendText(line, 'code', String(row.FNumber), highlight);
  appendText(line, 'name', String(row.FName ?? ''), highlight);
  if (kids.length > 0) {
    const counter = document.createElement('span');
    counter.className = 'count';
    counter.setAttribute('aria-hidden', 'true');
    counter.textContent = `(${kids.length})`;
    line.append(counter);
  }
  item.append(line);

  if (kids.length > 0) {
    const open = state.expanded.has(id);
    item.setAttribute('aria-expanded', String(open));
    toggle.textContent = open ? '▾' : '▸';
    if (open) item.append(buildGroup(id, level + 1));
  } else {
    toggle.textContent = '•';
  }
  return item;
}

// The items of one branch. Only open branches are built, so a tree of ten
// thousand statuses costs what is on screen, not what is stored.
function buildGroup(id, level) {
  const group = document.createElement(id === TOP ? 'div' : 'ul');
  if (id !== TOP) group.setAttribute('role', 'group');
  const kids = visibleChildren(id);
  const fragment = document.createDocumentFragment();
  kids.forEach((child, index) => fragment.append(buildItem(child, level, index + 1, kids.length)));
  group.append(fragment);
  return group;
}

// Rebuilds the rows. The items are new elements, so the focus is put back
// on the status that had it (a filter that applies late, a refresh after a
// write), or on the selected one; a keyboard user stays where they were.
function renderTree() {
  const tree = $('tree');
  const hadFocus = tree.contains(document.activeElement);
  const focused = hadFocus ? document.activeElement.closest('[role="treeitem"]') : null;
  const group = buildGroup(TOP, 1);
  tree.replaceChildren(...group.childNodes);
  tree.dataset.filter = state.filter?.needle ?? '';
  $('tree-empty').hidden = state.rows.size > 0;
  const focusable = (focused && itemOf(Number(focused.dataset.id)))
    || (state.selectedId !== null && itemOf(state.selectedId))
    || visibleItems()[0];
  if (focusable) {
    focusable.tabIndex = 0;
    if (hadFocus) focusable.focus();
  }
}

function visibleItems() {
  // An item is visible when every branch above it is open.
  return [...$('tree').querySelectorAll('[role="treeitem"]')].filter((item) => {
    for (let group = item.parentElement; group && group.id !== 'tree';
      group = group.parentElement) {
      if (group.getAttribute('aria-expanded') === 'false') return false;
    }
    return true;
  });
}

function setExpanded(id, open) {
  const item = itemOf(id);
  if (!item || !item.hasAttribute('aria-expanded')) return;
  if (open) state.expanded.add(id); else state.expanded.delete(id);
  item.setAttribute('aria-expanded', String(open));
  item.querySelector(':scope > .row > .toggle').textContent = open ? '▾' : '▸';
  const group = item.querySelector(':scope > [role="group"]');
  if (open && !group) {
    item.append(buildGroup(id, Number(item.getAttribute('aria-level')) + 1));
  } else if (group) {
    group.hidden = !open;
  }
}

function focusItem(item) {
  if (!item) return;
  for (const other of $('tree').querySelectorAll('[role="treeitem"][tabindex="0"]')) {
    other.tabIndex = -1;
  }
  item.tabIndex = 0;
  item.focus();
  item.scrollIntoView({ block: 'nearest' });
  select(Number(item.dataset.id));
}

function select(id) {
  if (state.selectedId === id) return;
  const previous = state.selectedId !== null && itemOf(state.selectedId);
  if (previous) previous.setAttribute('aria-selected', 'false');
  state.selectedId = id;
  const item = itemOf(id);
  if (item) item.setAttribute('aria-selected', 'true');
  renderDetail();
}

// Opens every branch above `id` and puts the focus on it.
function reveal(id) {
  for (const ancestor of ancestorsOf(id).reverse()) setExpanded(ancestor, true);
  const item = itemOf(id);
  if (item) focusItem(item); else select(id);
}

function onTreeKey(event) {
  const item = event.target.closest('[role="treeitem"]');
  if (!item) return;
  const id = Number(item.dataset.id);
  const items = visibleItems();
  const at = items.indexOf(item);
  const expandable = item.hasAttribute('aria-expanded');
  const open = item.getAttribute('aria-expanded') === 'true';
  const handlers = {
    ArrowDown: () => focusItem(items[at + 1]),
    ArrowUp: () => focusItem(items[at - 1]),
    Home: () => focusItem(items[0]),
    End: () => focusItem(items[items.length - 1]),
    ArrowRight: () => {
      if (expandable && !open) setExpanded(id, true);
      else if (open) focusItem(item.querySelector('[role="group"] > [role="treeitem"]'));
    },
    ArrowLeft: () => {
      if (open) setExpanded(id, false);
      else focusItem(item.parentElement.closest('[role="treeitem"]'));
    },
    Enter: () => { if (expandable) setExpanded(id, !open); },
    F2: () => openEditDialog(),
    Delete: () => openDeleteDialog(),
    m: () => openCodeDialog('move'),
    M: () => openCodeDialog('move'),
  };
  const handler = handlers[event.key];
  if (!handler || event.altKey || event.ctrlKey || event.metaKey) return;
  event.preventDefault();
  handler();
}

function onTreeClick(event) {
  const item = event.target.closest('[role="treeitem"]');
  if (!item) return;
  if (event.target.classList.contains('toggle') && item.hasAttribute('aria-expanded')) {
    setExpanded(Number(item.dataset.id), item.getAttribute('aria-expanded') !== 'true');
  }
  focusItem(item);
}

function onTreeDoubleClick(event) {
  const item = event.target.closest('[role="treeitem"]');
  if (item && item.hasAttribute('aria-expanded')) {
    setExpanded(Number(item.dataset.id), item.getAttribute('aria-expanded') !== 'true');
  }
}

// Dragging a status onto another opens the move with that parent chosen;
// nothing is written before the preview is confirmed.
function onDragStart(event) {
  const item = event.target.closest('[role="treeitem"]');
  if (!item) return;
  state.draggedId = Number(item.dataset.id);
  event.dataTransfer.setData('text/plain', String(state.rows.get(state.draggedId).FNumber));
  event.dataTransfer.effectAllowed = 'move';
}

function onDragOver(event) {
  const item = event.target.closest('[role="treeitem"]');
  if (state.draggedId === null || !item) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = 'move';
  for (const other of $('tree').querySelectorAll('.drop-target')) {
    if (other !== item) other.classList.remove('drop-target');
  }
  item.classList.add('drop-target');
}

function clearDropTargets() {
  for (const other of $('tree').querySelectorAll('.drop-target')) {
    other.classList.remove('drop-target');
  }
}

function onDrop(event) {
  const item = event.target.closest('[role="treeitem"]');
  const dragged = state.draggedId;
  state.draggedId = null;
  clearDropTargets();
  if (dragged === null || !item) return;
  event.preventDefault();
  select(dragged);
  openCodeDialog('move', Number(item.dataset.id));
}

function onDragEnd() {
  state.draggedId = null;
  clearDropTargets();
}

// ---------------------------------------------------------------- detail

function renderDetail() {
  const row = selectedRow();
  $('detail-empty').hidden = row !== null && row !== undefined;
  $('detail').hidden = !row;
  $('actions').hidden = !row;
  if (!row) return;
  const list = $('detail');
  const entries = [];
  const columns = [...COLUMNS.filter((column) => column in row),
    ...Object.keys(row).filter((key) => !COLUMNS.includes(key))];
  for (const column of columns) {
    const term = document.createElement('dt');
    const label = columnLabel(column);
    term.append(label);
    const name = document.createElement('span');
    name.className = 'column';
    name.textContent = column;
    term.append(name);
    const value = document.createElement('dd');
    value.dataset.column = column;
    value.textContent = valueText(column, row[column]);
    entries.push(term, value);
  }
  list.replaceChildren(...entries);
}

// ---------------------------------------------------------------- dialogs

function openDialog(dialog) {
  clearMessages();
  dialogError(dialog, '');
  dialog.returnFocus = document.activeElement;
  dialog.showModal();
}

function closeDialog(dialog) {
  dialog.close();
}

// The focus goes back to what opened the dialog, or, when a write has
// replaced it, to the selected status.
function onDialogClose(event) {
  const opener = event.target.returnFocus;
  const back = opener && document.contains(opener)
    ? opener
    : state.selectedId !== null && itemOf(state.selectedId);
  if (back) back.focus();
}

// Runs `work` for a dialog's form, one at a time (a second press while a
// call is out does nothing), and shows a refusal in the dialog, in the
// component's words. Buttons stay enabled, so the focus stays where it is.
async function runInDialog(dialog, work) {
  if (dialog.busy) return;
  dialog.busy = true;
  dialog.setAttribute('aria-busy', 'true');
  try {
    await work();
  } catch (error) {
    if (error instanceof ComponentError) {
      if (dialog.open) dialogError(dialog, error.message);
      else showMessage(error.message);
    } else {
      throw error;
    }
  } finally {
    dialog.busy = false;
    dialog.removeAttribute('aria-busy');
  }
}

async function afterWrite(dialog, message, selectId) {
  closeDialog(dialog);
  if (selectId !== undefined) state.selectedId = selectId;
  await loadTree();
  if (state.selectedId !== null) reveal(state.selectedId);
  showNotice(message);
}

function openAddDialog(underSelected) {
  const parent = underSelected ? selectedRow() : null;
  const dialog = $('add-dialog');
  $('add-parent').textContent = parent
    ? text('addUnder', { status: statusLabel(parent) })
    : text('addAtTop');
  $('add-code').value = parent ? `${parent.FNumber}.` : '';
  $('add-name').value = '';
  $('add-depr').checked = parent ? Number(parent.FWhetherDepr) !== 0 : false;
  openDialog(dialog);
  $('add-code').focus();
  const end = $('add-code').value.length;
  $('add-code').setSelectionRange(end, end);
}

function submitAdd(event) {
  event.preventDefault();
  const dialog = $('add-dialog');
  const code = $('add-code').value.trim();
  runInDialog(dialog, async () => {
    const created = await statuses.add({
      FNumber: code,
      FName: $('add-name').value,
      FWhetherDepr: $('add-depr').checked ? 1 : 0,
    });
    await afterWrite(dialog, text('created', { code }), created.id);
  });
}

function openEditDialog() {
  const row = selectedRow();
  if (!row) return;
  $('edit-status').textContent = text('statusLine', { status: statusLabel(row) });
  $('edit-name').value = row.FName ?? '';
  $('edit-depr').checked = Number(row.FWhetherDepr) !== 0;
  openDialog($('edit-dialog'));
  $('edit-name').focus();
  $('edit-name').select();
}

function submitEdit(event) {
  event.preventDefault();
  const dialog = $('edit-dialog');
  const row = selectedRow();
  runInDialog(dialog, async () => {
    await statuses.change(row.FID, {
      FName: $('edit-name').value,
      FWhetherDepr: $('edit-depr').checked ? 1 : 0,
    });
    await afterWrite(dialog, text('saved', { code: row.FNumber }), row.FID);
  });
}

function openDeleteDialog() {
  const row = selectedRow();
  if (!row) return;
  $('delete-question').textContent = text('deleteQuestion', { status: statusLabel(row) });
  openDialog($('delete-dialog'));
  $('delete-dialog').querySelector('.cancel').focus();
}

function submitDelete(event) {
  event.preventDefault();
  const dialog = $('delete-dialog');
  const row = selectedRow();
  runInDialog(dialog, async () => {
    await statuses.remove(row.FID);
    const parent = parentOf(row.FID);
    const next = parent === TOP ? null : parent;
    await afterWrite(dialog, text('deleted', { code: row.FNumber }), next);
  });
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

function showWorkspace(signedIn) {
  $('sign-in').hidden = signedIn;
  $('workspace').hidden = !signedIn;
  $('sign-out').hidden = !signedIn;
}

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
  showWorkspace(true);
  showNotice(text('loaded', { n: state.rows.size }));
  const first = state.selectedId !== null ? itemOf(state.selectedId) : visibleItems()[0];
  if (first) first.focus(); else $('add-top').focus();
}

function signOut(reason) {
  forgetToken();
  state.rows = new Map();
  state.children = new Map();
  state.expanded.clear();
  state.selectedId = null;
  state.filter = null;
  $('filter').value = '';
  $('tree').replaceChildren();
  $('detail').replaceChildren();
  for (const dialog of document.querySelectorAll('dialog[open]')) dialog.close();
  showWorkspace(false);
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
  $('language').addEventListener('change', () => {
    state.language = $('language').value;
    rememberLanguage(state.language);
    clearMessages();
    applyLanguage();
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
  const tree = $('tree');
  tree.addEventListener('keydown', onTreeKey);
  tree.addEventListener('click', onTreeClick);
  tree.addEventListener('dblclick', onTreeDoubleClick);
  tree.addEventListener('dragstart', onDragStart);
  tree.addEventListener('dragover', onDragOver);
  tree.addEventListener('drop', onDrop);
  tree.addEventListener('dragend', onDragEnd);
  $('add-top').addEventListener('click', () => openAddDialog(false));
  $('add-child').addEventListener('click', () => openAddDialog(true));
  $('edit').addEventListener('click', openEditDialog);
  $('change-code').addEventListener('click', () => openCodeDialog('code'));
  $('move').addEventListener('click', () => openCodeDialog('move'));
  $('delete').addEventListener('click', openDeleteDialog);
  $('add-form').addEventListener('submit', submitAdd);
  $('edit-form').addEventListener('submit', submitEdit);
  $('delete-form').addEventListener('submit', submitDelete);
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
  for (const dialog of document.querySelectorAll('dialog')) {
    dialog.addEventListener('close', onDialogClose);
    dialog.querySelector('.cancel').addEventListener('click', () => closeDialog(dialog));
  }
}

onTokenRefused(signOut);
wire();
state.language = preferredLanguage();
applyLanguage();
showWorkspace(false);
if (hasToken()) start(); else $('token').focus();
