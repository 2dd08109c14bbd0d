// Two live regions, present from the start so that screen readers announce
// what is put in them: refusals and failures at once (alert), what was done
// politely (status). One message shows at a time.
const $ = (id) => document.getElementById(id);

export function showMessage(message) {
  $('notice').textContent = '';
  $('message').textContent = message;
}

export function showNotice(message) {
  $('message').textContent = '';
  $('notice').textContent = message;
}

export function clearMessages() {
  $('message').textContent = '';
  $('notice').textContent = '';
}
