// What the page knows: the rows as the service last gave them, the branches
// built from them, and what is open, selected and found. The screen is drawn
// from this alone: a change to it is followed by changed(), which redraws
// what the change touched (app.js, render).

// The columns of t_FAStatus by their names as this page writes them; an
// engine may report them in another case (PostgreSQL in lower case).
export const COLUMNS = ['FID', 'FNumber', 'FName', 'FLevel', 'FParentID', 'FDetail',
  'FWhetherDepr', 'FShortNumber'];
// The key of the top level among the branches: not a number, so that no
// FID, whatever the table holds, can be taken for it.
export const TOP = 'top';
// Beyond this, a filter asks for more letters rather than building
// thousands of rows no one reads.
const MAX_MATCHES = 500;

export const state = {
  language: 'zh-CN',
  rows: new Map(), // FID -> row
  searchText: new Map(), // FID -> code and name in lower case, for finding
  children: new Map(), // FID or TOP -> child FIDs in code order
  expanded: new Set(),
  selectedId: null,
  filter: null, // {text, needle, matches, shown, ancestors, total}
  signedIn: false,
  // Counts the changes to the rows and to the filter, the two that call
  // for the tree's items to be built anew.
  revision: 0,
};

let draw = () => {};

export function onChange(render) {
  draw = render;
}

export function changed() {
  draw();
}

// The names this page uses for an engine's column names, whatever their case.
export function canonicalRow(row) {
  const result = {};
  for (const [key, value] of Object.entries(row)) {
    const known = COLUMNS.find((column) => column.toLowerCase() === key.toLowerCase());
    result[known ?? key] = value;
  }
  return result;
}

export function compareCodes(a, b) {
  const left = state.rows.get(a).FNumber;
  const right = state.rows.get(b).FNumber;
  return left < right ? -1 : left > right ? 1 : 0;
}

// The rows as read, with the selection, the open branches and the filter
// brought up to date with them.
export function keepRows(list) {
  state.rows = new Map();
  state.searchText = new Map();
  state.children = new Map([[TOP, []]]);
  for (const raw of list) {
    const row = canonicalRow(raw);
    row.FNumber = String(row.FNumber ?? '');
    state.rows.set(row.FID, row);
    state.searchText.set(row.FID, `${row.FNumber}\u0000${row.FName ?? ''}`.toLowerCase());
  }
  for (const row of state.rows.values()) {
    const parent = parentOf(row.FID);
    if (!state.children.has(parent)) state.children.set(parent, []);
    state.children.get(parent).push(row.FID);
  }
  for (const ids of state.children.values()) ids.sort(compareCodes);
  if (state.selectedId !== null && !state.rows.has(state.selectedId)) state.selectedId = null;
  for (const id of [...state.expanded]) {
    if (!state.rows.has(id)) state.expanded.delete(id);
  }
  if (state.filter) setFilter(state.filter.text);
  state.revision += 1;
}

export function forgetRows() {
  state.filter = null;
  keepRows([]);
}

// A parent id that names no row (or the row itself) puts the status at the
// top, where it can still be seen and mended.
export function parentOf(id) {
  const row = state.rows.get(id);
  return row && state.rows.has(row.FParentID) && row.FParentID !== id ? row.FParentID : TOP;
}

export function ancestorsOf(id) {
  const ancestors = [];
  const seen = new Set([id]);
  for (let parent = parentOf(id); parent !== TOP && !seen.has(parent); parent = parentOf(parent)) {
    ancestors.push(parent);
    seen.add(parent);
  }
  return ancestors;
}

// Whether `id` is `root` or lies beneath it, by code: a move changes codes,
// and a code is what puts a status beneath another.
export function isWithin(id, root) {
  const code = state.rows.get(id).FNumber;
  const rootCode = state.rows.get(root).FNumber;
  return code === rootCode || code.startsWith(`${rootCode}.`);
}

export function childrenOf(id) {
  return state.children.get(id) ?? [];
}

export function selectedRow() {
  return state.selectedId === null ? null : state.rows.get(state.selectedId);
}

export function setFilter(value) {
  state.revision += 1;
  const needle = value.trim().toLowerCase();
  if (!needle) {
    state.filter = null;
    return;
  }
  const all = [];
  for (const [id, searchText] of state.searchText) {
    if (searchText.includes(needle)) all.push(id);
  }
  all.sort(compareCodes);
  const matches = new Set(all.slice(0, MAX_MATCHES));
  const ancestors = new Set();
  for (const id of matches) {
    for (const ancestor of ancestorsOf(id)) ancestors.add(ancestor);
  }
  state.filter = {
    text: value, needle, matches, ancestors, total: all.length,
    shown: new Set([...matches, ...ancestors]),
  };
  // The branches that lead to a match open, and stay open once the filter
  // is cleared, so the status found is still in view.
  for (const id of ancestors) state.expanded.add(id);
}

// Under a filter a branch leading to a match shows only what leads on to a
// match; a match itself opens onto all it holds.
export function visibleChildren(id) {
  const filter = state.filter;
  if (!filter) return childrenOf(id);
  if (id === TOP || filter.ancestors.has(id)) {
    return childrenOf(id).filter((child) => filter.shown.has(child));
  }
  return childrenOf(id);
}
