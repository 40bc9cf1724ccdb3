// The page's detection functions, bundled on their own for the benchmark to
// load into the real web view.
import { extractShareLink, looksLikeMarkdown } from '../../web/src/clipboard/detection';

(window as unknown as { __norvuDetect: unknown }).__norvuDetect = { extractShareLink, looksLikeMarkdown };
