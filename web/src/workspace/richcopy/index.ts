// The rich copy: the rendered preview as inline-styled HTML for article editors.
export { buildOfficialAccountHtml, flattenListItems, applyOfficialAccountStyles } from './buildOfficialAccountHtml';
export { copyForOfficialAccount, plainTextOf } from './copyForOfficialAccount';
export { officialAccountStyles, officialAccountBodyStyle } from './officialAccountStyles';
