// The dialogs: what they share (opening, the focus given back, the calls
// their forms make, what follows a write), the one form that adds and
// edits a status, and the delete.
import { state, TOP, parentOf, selectedRow } from './state.js';
import { text, statusLabel } from './texts.js';
import { ComponentError, statuses } from './api.js';
import { showMessage, showNotice, clearMessages } from './messages.js';
import { loadTree, itemOf, reveal } from './tree.js';

const $ = (id) => document.getElementById(id);

export function dialogError(dialog, message) {
  dialog.querySelector('.dialog-error').textContent = message;
}

export function openDialog(dialog) {
  clearMessages();
  dialogError(dialog, '');
  dialog.returnFocus = document.activeElement;
  dialog.showModal();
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
export async function runInDialog(dialog, work) {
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

export async function afterWrite(dialog, message, selectId) {
  dialog.close();
  if (selectId !== undefined) state.selectedId = selectId;
  await loadTree();
  if (state.selectedId !== null) reveal(state.selectedId);
  showNotice(message);
}

// ------------------------------------------------- add or edit a status

const isSet = (flag) => Number(flag) !== 0;

function nameAndFlag(fields) {
  return { FName: fields.name.value, FWhetherDepr: fields.depr.checked ? 1 : 0 };
}

// What adding and editing do differently with the one form. `row` is the
// status the new one goes beneath (null for the top level), or the status
// edited.
const modes = {
  add: {
    context: (parent) => (parent
      ? text('addUnder', { status: statusLabel(parent) })
      : text('addAtTop')),
    fill(fields, parent) {
      fields.code.value = parent ? `${parent.FNumber}.` : '';
      fields.name.value = '';
      fields.depr.checked = parent ? isSet(parent.FWhetherDepr) : false;
    },
    // The caret goes after the parent's code, where the new segment is typed.
    focus(fields) {
      fields.code.focus();
      const end = fields.code.value.length;
      fields.code.setSelectionRange(end, end);
    },
    async save(fields) {
      const code = fields.code.value.trim();
      const created = await statuses.add({ FNumber: code, ...nameAndFlag(fields) });
      return { message: text('created', { code }), id: created.id };
    },
  },
  edit: {
    context: (row) => text('statusLine', { status: statusLabel(row) }),
    fill(fields, row) {
      fields.name.value = row.FName ?? '';
      fields.depr.checked = isSet(row.FWhetherDepr);
    },
    focus(fields) {
      fields.name.focus();
      fields.name.select();
    },
    async save(fields, row) {
      await statuses.change(row.FID, nameAndFlag(fields));
      return { message: text('saved', { code: row.FNumber }), id: row.FID };
    },
  },
};

const forms = {}; // mode -> {dialog, fields, row (the one it was opened for)}

// Makes the dialog of `mode` from the template. Each dialog keeps ids of
// its own (the template's "status-" becomes the mode's name), so that every
// label names its field.
function makeStatusDialog(template, mode) {
  const dialog = template.content.firstElementChild.cloneNode(true);
  for (const element of dialog.querySelectorAll('[data-only]')) {
    if (element.dataset.only === mode) delete element.dataset.only; else element.remove();
  }
  for (const element of [dialog, ...dialog.querySelectorAll('*')]) {
    for (const name of ['id', 'for', 'aria-labelledby', 'aria-describedby']) {
      const value = element.getAttribute(name);
      if (value?.startsWith('status-')) {
        element.setAttribute(name, value.replace('status-', `${mode}-`));
      }
    }
  }
  dialog.id = `${mode}-dialog`;
  dialog.querySelector('h2').dataset.text = `${mode}Title`;
  const field = (name) => dialog.querySelector(`#${mode}-${name}`);
  forms[mode] = {
    dialog,
    fields: {
      context: field('context'), code: field('code'), name: field('name'), depr: field('depr'),
    },
  };
  dialog.querySelector('form').addEventListener('submit', (event) => {
    event.preventDefault();
    runInDialog(dialog, async () => {
      const { message, id } = await modes[mode].save(forms[mode].fields, forms[mode].row);
      await afterWrite(dialog, message, id);
    });
  });
  template.before(dialog);
}

function openStatusDialog(mode, row) {
  const { dialog, fields } = forms[mode];
  forms[mode].row = row;
  fields.context.textContent = modes[mode].context(row);
  modes[mode].fill(fields, row);
  openDialog(dialog);
  modes[mode].focus(fields);
}

// `parent`: the status the new one goes beneath, or null for the top level.
export function openAddDialog(parent) {
  openStatusDialog('add', parent);
}

export function openEditDialog() {
  const row = selectedRow();
  if (row) openStatusDialog('edit', row);
}

// --------------------------------------------------------------- delete

export function openDeleteDialog() {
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

// Before the page's texts are first put in: the add and edit dialogs take
// theirs from the template's data-text.
export function wireDialogs() {
  const template = $('status-dialog');
  for (const mode of Object.keys(modes)) makeStatusDialog(template, mode);
  $('delete-form').addEventListener('submit', submitDelete);
  for (const dialog of document.querySelectorAll('dialog')) {
    dialog.addEventListener('close', onDialogClose);
    dialog.querySelector('.cancel').addEventListener('click', () => dialog.close());
  }
}
