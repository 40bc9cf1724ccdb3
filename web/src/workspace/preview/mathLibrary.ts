// The formula typesetter with its styles and fonts, a chunk of its own (see markupLibraries.ts).
import katex from 'katex';
import 'katex/dist/katex.min.css';

export default katex;
