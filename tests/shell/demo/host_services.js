// The demo's policy options: storage granted by --storage, console lines on standard error.
console.log("hello", 1, { a: [2] });
localStorage.setItem("k", "v");
[localStorage.getItem("k"), localStorage.getItem("missing"), typeof process.run];
