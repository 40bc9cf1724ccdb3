// The preview's parser worker: an answer's text in, its blocks' element trees
// and typeset formulas out, stage by stage (plain objects, copied back to the
// page with each message).
import katex from 'katex';
import { parseServer, type ParseRequest } from './parseServer';

const serve = parseServer(katex, (answer) => self.postMessage(answer));
self.onmessage = (event: MessageEvent<ParseRequest>) => serve(event.data);
