// The typesetter's stylesheet and fonts, loaded with the typesetter the
// first time a document has formulas.

import 'katex/dist/katex.min.css';
