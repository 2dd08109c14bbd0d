// The tree of statuses as an ARIA tree: its items drawn from the state, the
// keyboard's way through them, and where the focus goes when they change.
import {
  state, TOP, changed, keepRows, childrenOf, visibleChildren, ancestorsOf,
} from './state.js';
import { statuses } from './api.js';

const $ = (id) => document.getElementById(id);

// What a key or a drop asks for beyond the tree: the dialogs, which app.js
// hands over so that this module need not know them.
let actions = { edit() {}, remove() {}, move() {} };
let draggedId = null;
// The state.revision the items were built for (the page starts with the
// empty tree of revision 0): while it holds, the items stay and are only
// brought in line, so the focus, the pointer and the scroll position stay
// with them.
let builtRevision = 0;

// Reads the whole table again: after a write, what another user changed
// meanwhile shows as well.
export async function loadTree() {
  $('tree').setAttribute('aria-busy', 'true');
  let list;
  try {
    list = await statuses.list();
  } finally {
    $('tree').setAttribute('aria-busy', 'false');
  }
  keepRows(list);
  changed();
}

export function itemOf(id) {
  return document.getElementById(`status-${id}`);
}

export function renderTree() {
  if (state.revision !== builtRevision) rebuild(); else bringInLine();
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
  item.id = `status-${id}`;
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

// Builds the items anew. They are new elements, so the focus is put back
// on the status that had it (a filter that applies late, a refresh after a
// write), or on the selected one; a keyboard user stays where they were.
function rebuild() {
  const tree = $('tree');
  const hadFocus = tree.contains(document.activeElement);
  const focused = hadFocus ? document.activeElement.closest('[role="treeitem"]') : null;
  const group = buildGroup(TOP, 1);
  tree.replaceChildren(...group.childNodes);
  builtRevision = state.revision;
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

// Opens and closes the built branches and marks the selected item as the
// state has them. A closed branch keeps its items, hidden, for when it
// opens again.
function bringInLine() {
  const tree = $('tree');
  for (const item of tree.querySelectorAll('[aria-expanded]')) {
    const id = Number(item.dataset.id);
    const open = state.expanded.has(id);
    if ((item.getAttribute('aria-expanded') === 'true') === open) continue;
    item.setAttribute('aria-expanded', String(open));
    item.querySelector(':scope > .row > .toggle').textContent = open ? '▾' : '▸';
    const group = item.querySelector(':scope > [role="group"]');
    if (open && !group) {
      item.append(buildGroup(id, Number(item.getAttribute('aria-level')) + 1));
    } else if (group) {
      group.hidden = !open;
    }
  }
  for (const item of tree.querySelectorAll('[aria-selected="true"]')) {
    if (Number(item.dataset.id) !== state.selectedId) item.setAttribute('aria-selected', 'false');
  }
  const selected = state.selectedId !== null && itemOf(state.selectedId);
  if (selected) selected.setAttribute('aria-selected', 'true');
}

export function visibleItems() {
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
  if (open) state.expanded.add(id); else state.expanded.delete(id);
  changed();
}

// The item is the one a Tab into the tree reaches, as well as the focused
// and selected one.
export function focusItem(item) {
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
  state.selectedId = id;
  changed();
}

// Opens every branch above `id` and puts the focus on it. A branch that the
// filter leaves out is not built, so it stays as it is, as does all beneath.
export function reveal(id) {
  let parent = TOP;
  for (const ancestor of ancestorsOf(id).reverse()) {
    if (!visibleChildren(parent).includes(ancestor)) break;
    state.expanded.add(ancestor);
    parent = ancestor;
  }
  changed();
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
    F2: () => actions.edit(),
    Delete: () => actions.remove(),
    m: () => actions.move(),
    M: () => actions.move(),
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
  draggedId = Number(item.dataset.id);
  event.dataTransfer.setData('text/plain', String(state.rows.get(draggedId).FNumber));
  event.dataTransfer.effectAllowed = 'move';
}

function onDragOver(event) {
  const item = event.target.closest('[role="treeitem"]');
  if (draggedId === null || !item) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = 'move';
  clearDropTargets(item);
  item.classList.add('drop-target');
}

function clearDropTargets(except = null) {
  for (const other of $('tree').querySelectorAll('.drop-target')) {
    if (other !== except) other.classList.remove('drop-target');
  }
}

function onDrop(event) {
  const item = event.target.closest('[role="treeitem"]');
  const dragged = draggedId;
  draggedId = null;
  clearDropTargets();
  if (dragged === null || !item) return;
  event.preventDefault();
  select(dragged);
  actions.move(Number(item.dataset.id));
}

function onDragEnd() {
  draggedId = null;
  clearDropTargets();
}

// `handlers`: {edit(), remove(), move(targetId)}, for F2, Delete, M and a
// drop (which names the target).
export function wireTree(handlers) {
  actions = handlers;
  const tree = $('tree');
  tree.addEventListener('keydown', onTreeKey);
  tree.addEventListener('click', onTreeClick);
  tree.addEventListener('dblclick', onTreeDoubleClick);
  tree.addEventListener('dragstart', onDragStart);
  tree.addEventListener('dragover', onDragOver);
  tree.addEventListener('drop', onDrop);
  tree.addEventListener('dragend', onDragEnd);
}
