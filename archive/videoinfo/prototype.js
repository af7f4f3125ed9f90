// Small helpers shared by the page scripts.
function $(id) {
    return document.getElementById(id);
}

function setText(id, text) {
    var element = $(id);
    if (element) {
        element.innerHTML = String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
    }
}
