// The preview's parser worker: block texts in, element trees and typeset
// formulas out (plain objects, copied back to the page with the message).
import katex from 'katex';
import { answerParse } from './parseBlocks';

self.onmessage = (event: MessageEvent) => self.postMessage(answerParse(event.data, katex));
