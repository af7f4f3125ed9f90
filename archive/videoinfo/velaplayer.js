// The page's side of the player: the functions the player calls (vp.on...), and commands sent back to
// it through "velaplayer:" links, whose answers arrive in the hidden element "exchange".
var vp = {
    video: {},

    // Runs a command line of the player; blanks, "&" and "=" are escaped as the player expects.
    command: function (text) {
        location.href = "velaplayer:" + text.replace(/ /g, "%20").replace(/&/g, "%26").replace(/=/g, "%3d");
    },

    // Asks the player a "get" query and returns its answer.
    get: function (query) {
        vp.command("get " + query + " hwnd=VIDEOINFO");
        var exchange = document.getElementById("exchange");
        if (!exchange) {
            return "";
        }
        var answer = exchange.innerHTML.replace(/^<PRE>/i, "").replace(/<\/PRE>$/i, "");
        exchange.innerHTML = "";
        return answer;
    },

    onNotify: function (message) {
        if (message == "postComment:result:true") {
            setText("state", "コメントを投稿しました");
        } else if (message == "postComment:result:false") {
            setText("state", "コメントの投稿に失敗しました");
        }
    },

    onPlayCM: function (path) {
        var area = $("cm");
        if (area) {
            new SWFObject(path, "cmplayer", "100%", "100%").write("cm");
        }
    },

    onReceiveComment: function (view, res, mylist) {
        setText("view", view);
        setText("res", res);
        setText("mylist", mylist);
    },

    onChangeMediaState: function (state) {
        setText("state", state == "Running" ? "再生中" : state == "Paused" ? "一時停止中" : "停止中");
    },

    onChangePlayList: function () {
    }
};
