// The page of `fastatus serve`: the usage-status tree, kept through the
// service's own /api/ calls. This module wires the others together and
// draws the screen from the state. In all of them data reaches the page
// only through textContent, never as markup, so that a stored name cannot
// become script.
import {
  state, COLUMNS, changed, onChange, forgetRows, selectedRow, setFilter,
} from './state.js';
import { text, preferredLanguage, rememberLanguage, columnLabel, valueText } from './texts.js';
import {
  ComponentError, hasToken, useToken, keepToken, forgetToken, onTokenRefused, statuses,
} from './api.js';
import { showMessage, showNotice, clearMessages } from './messages.js';
import { loadTree, renderTree, itemOf, visibleItems, focusItem, reveal, wireTree } from './tree.js';
import { openAddDialog, openEditDialog, openDeleteDialog, wireDialogs } from './dialogs.js';
import { openCodeDialog, wireCodeChange } from './codechange.js';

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
  if (row) entries.push(...cardEntry(row));
  $('detail').replaceChildren(...entries);
}

// How many asset cards use the status (why a status in use cannot be
// deleted): asked of the service once the selection rests, so that moving
// through the tree with the arrow keys sends no request per row.
const CARDS_PAUSE_MS = 200;
let cardsAsked = 0;

function cardEntry(row) {
  const term = document.createElement('dt');
  term.textContent = text('cards');
  const value = document.createElement('dd');
  value.dataset.column = 'cards';
  value.textContent = '…';
  const asked = ++cardsAsked;
  setTimeout(async () => {
    if (asked !== cardsAsked) return;
    let shown = '—';
    try {
      shown = String((await statuses.detail(row.FID)).cards);
    } catch {
      // The count is a help, not the row: the row stays as the list gave it.
    }
    if (asked === cardsAsked) value.textContent = shown;
  }, CARDS_PAUSE_MS);
  return [term, value];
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

function applyFilter() {
  setFilter($('filter').value);
  changed();
}

function debounce(work, delay) {
  let timer = null;
  return () => {
    clearTimeout(timer);
    timer = setTimeout(work, delay);
  };
}

function wire() {
  wireDialogs();
  wireCodeChange();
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
}

onChange(render);
onTokenRefused(signOut);
wire();
state.language = preferredLanguage();
render();
if (hasToken()) start(); else $('token').focus();
