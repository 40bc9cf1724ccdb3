// Looking for a secret in what the program wrote: plain, UTF-16,
// percent-encoded and base64 forms, in every file under a folder.
import fs from 'node:fs';
import path from 'node:path';

// Base64 of a secret inside a longer base64 text depends on where it
// starts; the middle of each of the three alignments is always there.
function base64Forms(secret) {
  const forms = [];
  for (const lead of ['', 'a', 'ab']) {
    const text = Buffer.from(lead + secret).toString('base64');
    const skipLead = lead ? 4 : 0;
    const core = text.slice(skipLead, text.length - 4);
    forms.push(core, core.replace(/\+/g, '-').replace(/\//g, '_'));
  }
  return forms;
}

/** [form name, bytes] for each form `secret` may be written in. */
export function secretForms(secret) {
  return [
    ['plain', Buffer.from(secret, 'utf8')],
    ['UTF-16LE', Buffer.from(secret, 'utf16le')],
    ['UTF-16BE', Buffer.from(secret, 'utf16le').swap16()],
    ['percent-encoded', Buffer.from(encodeURIComponent(secret))],
    ...base64Forms(secret).map((form) => ['base64', Buffer.from(form)]),
  ];
}

/** Every regular file under `folder`, leaving out folders `skipFolder` names. */
export function filesUnder(folder, skipFolder = () => false) {
  const out = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) {
      if (!skipFolder(full)) out.push(...filesUnder(full, skipFolder));
    } else if (entry.isFile()) out.push(full);
  }
  return out;
}

/** "<which> token (<form>) in <file>" for each secret of `secrets` ({which: text}) found in `files`. */
export function findSecrets(files, secrets, relativeTo) {
  const found = [];
  for (const file of files) {
    const bytes = fs.readFileSync(file);
    for (const [which, secret] of Object.entries(secrets)) {
      for (const [form, needle] of secretForms(secret)) {
        if (bytes.includes(needle)) found.push(`${which} token (${form}) in ${path.relative(relativeTo, file)}`);
      }
    }
  }
  return found;
}
