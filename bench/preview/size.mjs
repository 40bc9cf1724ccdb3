// The product's main script: its decoded size, and that the diagram library
// is only reached through a dynamic import (a chunk of its own).
import fs from 'node:fs';
import path from 'node:path';

const [dist, what] = process.argv.slice(2);
const html = fs.readFileSync(path.join(dist, 'index.html'), 'utf8');
const main = /<script[^>]+src="\/([^"]+\.js)"/.exec(html)[1];
const code = fs.readFileSync(path.join(dist, main), 'utf8');
const staticImports = [...code.matchAll(/(?:^|[;\n])\s*import\s*(?:[^'"()]*?from\s*)?["']([^"']+)["']/g)].map((m) => m[1]);
const mermaidChunks = fs.readdirSync(path.join(dist, 'assets')).filter((f) => /^mermaid/.test(f));
console.log(`Main script of ${what}: ${main}, ${Buffer.byteLength(code)} bytes decoded`);
console.log(`  static imports: ${staticImports.join(', ') || 'none'}`);
console.log(`  diagram chunks in the build: ${mermaidChunks.join(', ') || 'none (nothing in the page draws a diagram yet)'}`);
// The library's own code (its flowchart renderer's name) must not be in the main script.
console.log(`  diagram library code in the main script: ${code.includes('flowchart-v2') ? 'YES' : 'no'}`);
console.log(`  diagram chunk loaded by dynamic import: ${/import\(`\.\/mermaid\.core-/.test(code) ? 'yes' : 'no'}`);
