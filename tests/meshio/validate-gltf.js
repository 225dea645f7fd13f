// Validates a .glb or .gltf file (with the files it names beside it) with
// Khronos' glTF validator: node validate-gltf.js <validator module folder> <file>
// Prints "errors N warnings M" and each error; exits 0 when there is no error,
// 1 when there is, 2 when the file or the validator cannot be used.
'use strict';
const fs = require('fs');
const path = require('path');

const [moduleFolder, file] = process.argv.slice(2);
let validator;
try {
    validator = require(path.resolve(moduleFolder));
} catch (e) {
    console.log('cannot load the validator: ' + e.message);
    process.exit(2);
}
let bytes;
try {
    bytes = new Uint8Array(fs.readFileSync(file));
} catch (e) {
    console.log('cannot read ' + file + ': ' + e.message);
    process.exit(2);
}
validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 20,
    externalResourceFunction: (uri) => new Promise((resolve, reject) => {
        fs.readFile(path.join(path.dirname(file), decodeURIComponent(uri)), (err, data) =>
            err ? reject(err.toString()) : resolve(new Uint8Array(data)));
    }),
}).then((report) => {
    console.log('errors ' + report.issues.numErrors + ' warnings ' + report.issues.numWarnings);
    for (const m of report.issues.messages) console.log(m.severity + ' ' + m.code + ' ' + m.pointer + ': ' + m.message);
    process.exit(report.issues.numErrors === 0 ? 0 : 1);
}, (err) => {
    console.log('validation failed: ' + err);
    process.exit(2);
});
