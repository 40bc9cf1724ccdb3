// The preview's parser worker: block texts in, element trees out (plain
// objects, copied back to the page with the message).
import { answerParse } from './parseBlocks';

self.onmessage = (event: MessageEvent) => self.postMessage(answerParse(event.data));
