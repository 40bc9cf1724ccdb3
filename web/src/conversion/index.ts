// Public surface of this feature; other features import only from here.
// Turning an answer into a document: the request, the download into the
// folder, the hook that runs them, the server's answer texts, and the
// template a conversion uses.
export { useConvert } from './useConvert';
export type { ConvertState, ConvertStatus, UseConvert } from './useConvert';
export { downloadAndSave, outputFileName, dirLabel, FORMAT_EXTENSIONS } from './convert';
export type { ConvertRequest } from './convert';
export { answerMessage } from './answerMessage';
export { notifyTemplatesUpdated, TEMPLATES_UPDATED_EVENT } from './templateEvents';
export type { TemplateSelection } from './templateEvents';
